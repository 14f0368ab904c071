// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows, menu items and the popup menu as the game logic sees them.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "platform/window_system.h"

namespace platform_qt {

// A top-level window. Its left and top are those of the outer frame, as the window system
// places it, in whole pixels.
class QtWindow final : public platform::Window {
 public:
  explicit QtWindow(QWidget* window) : window_(window) {}
  float Left() const override;
  float Top() const override;
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  void Move(float left, float top) override;
  bool IsVisible() const override { return window_ && window_->isVisible(); }
  void Show() override;
  void Hide() override;
  void SetFocus() override;

 private:
  QPointer<QWidget> window_;
};

class QtCheckItem final : public platform::CheckItem {
 public:
  explicit QtCheckItem(QAction* action) : action_(action) {}
  bool Checked() const override { return action_->isChecked(); }
  void SetChecked(bool checked) override { action_->setChecked(checked); }

 private:
  QAction* action_;
};

// Shows `menu` from the keyboard with its top-left corner at `at` (screen pixels) and returns
// once it has closed. Its first item is chosen as it opens, as keyboard menus open, and a screen
// reader hears that item.
void ExecKeyboardPopup(QMenu& menu, QPoint at);

// Opens at the pointer with no item chosen; a screen reader hears the menu itself.
class QtPopupMenu final : public platform::PopupMenu {
 public:
  explicit QtPopupMenu(QMenu* menu) : menu_(menu) {}
  void PopupAtPointer() override;

 private:
  QMenu* menu_;
};

}  // namespace platform_qt
