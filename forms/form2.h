#pragma once
// The results window: the log in a read-only box and an OK button that hides the window.

#include <QDialog>
#include <QPushButton>
#include <QTextEdit>
#include <functional>

#include "forms/placement.h"
#include "platform/window_system.h"

namespace forms {

class Form2 final : public QDialog, public platform::TextBox {
  Q_OBJECT
 public:
  // `ok` runs for OK, Enter, Esc and a close request alike.
  explicit Form2(std::function<void()> ok);

  // Topmost, with its outer top-right corner at the screen's.
  void Load();

  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override;
  void Append(const std::string& addition) override;

  QTextEdit* Text1() const { return text1_; }
  QPushButton* Command1() const { return command1_; }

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
  bool loaded_ = false;
};

}  // namespace forms
