// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The results window: the log in a read-only box and an OK button that hides the window.

#include <QDialog>
#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <vector>

#include "forms/placement.h"
#include "platform/window_system.h"

class QShortcut;

namespace forms {

class Announcer;

class Form2 final : public QDialog, public platform::TextBox {
  Q_OBJECT
 public:
  // `ok` runs for OK, Enter, Esc and a close request alike; `announcer` says each addition to
  // the log; `refused` runs when the window manager will not put the window in its corner;
  // `switchPane` for F6 and Shift+F6 while it is a window of its own.
  Form2(std::function<void()> ok, Announcer& announcer, std::function<void()> refused = {},
        std::function<void()> switchPane = {});

  // Topmost, with its outer top-right corner at the screen's; on a stage, nothing to do.
  void Load();

  // Just shown: whether the window manager keeps it from its corner (waited for, bounded).
  bool KeptFromCorner() { return isWindow() && placement_->RefusedWhenShown(); }

  // The keyboard on the OK button, where it is when the window is first shown.
  void FocusOk();

  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override;
  void Append(const std::string& addition) override;

 public slots:
  void reject() override;
  void accept() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void PlaceTopRight();
  void Place(WindowPlacement::Cause cause);
  void DecorateFrame();

  std::function<void()> ok_;
  std::string text_;
  QTextEdit* text1_ = nullptr;
  QPushButton* command1_ = nullptr;
  WindowPlacement* placement_ = nullptr;
  std::vector<QShortcut*> paneKeys_;  // F6 while a window of its own
  Announcer& announcer_;
  bool loaded_ = false;
};

}  // namespace forms
