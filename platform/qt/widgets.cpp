// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>

#include "platform/qt/screen_twips.h"

namespace platform_qt {

float QtWindow::Left() const {
  return window_ ? ToTwips(window_->x()) : 0.0f;
}
float QtWindow::Top() const {
  return window_ ? ToTwips(window_->y()) : 0.0f;
}

// A top-level widget's move() places its frame, which is what left and top mean here.
void QtWindow::SetLeft(float twips) {
  if (window_) window_->move(ToPixels(twips), window_->y());
}
void QtWindow::SetTop(float twips) {
  if (window_) window_->move(window_->x(), ToPixels(twips));
}
void QtWindow::Move(float left, float top) {
  if (window_) window_->move(ToPixels(left), ToPixels(top));
}

void QtWindow::Show() {
  if (!window_) return;
  // A window the user minimised through its frame comes back as it was.
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
}
void QtWindow::Hide() {
  if (window_) window_->hide();
}
void QtWindow::SetFocus() {
  if (!window_) return;
  window_->activateWindow();
  window_->setFocus(Qt::OtherFocusReason);
}

namespace {
// Runs `menu` at `at` until it closes, heard by a screen reader as it opens and as it closes. A
// menu opened with no item chosen tells a screen reader nothing; it is told that the menu itself
// has the keyboard, or, from the keyboard, the first item is chosen, as keyboard menus open.
void ExecHeard(QMenu& menu, QPoint at, bool chooseFirst) {
  // Run by the menu's own event loop, once it shows.
  QMetaObject::invokeMethod(
      &menu,
      [&menu, chooseFirst] {
        if (!menu.isVisible() || menu.activeAction()) return;
        if (!chooseFirst) {
          QAccessibleEvent focus(&menu, QAccessible::Focus);
          QAccessible::updateAccessibility(&focus);
          return;
        }
        for (QAction* item : menu.actions()) {
          if (item->isSeparator() || !item->isVisible() || !item->isEnabled()) continue;
          menu.setActiveAction(item);
          return;
        }
      },
      Qt::QueuedConnection);
  menu.exec(at);
  // Qt gives the keyboard back to the window's focus without a word when it had never left it;
  // a screen reader, which last heard of the menu, is told where the keyboard is. One that
  // already knows says nothing again.
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->isVisible() && focus->isActiveWindow() &&
      !QApplication::activePopupWidget()) {
    QAccessibleEvent back(focus, QAccessible::Focus);
    QAccessible::updateAccessibility(&back);
  }
}
}  // namespace

void ExecKeyboardPopup(QMenu& menu, QPoint at) {
  ExecHeard(menu, at, true);
}

void QtPopupMenu::PopupAtPointer() {
  // No item is chosen, so that the pointer alone chooses.
  ExecHeard(*menu_, QCursor::pos(), false);
}

}  // namespace platform_qt
