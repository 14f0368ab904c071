// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/widgets.h"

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

void ExecKeyboardPopup(QMenu& menu, QPoint at) {
  // Run by the menu's own event loop, once it shows.
  QMetaObject::invokeMethod(
      &menu,
      [&menu] {
        if (!menu.isVisible() || menu.activeAction()) return;
        for (QAction* item : menu.actions()) {
          if (item->isSeparator() || !item->isVisible() || !item->isEnabled()) continue;
          menu.setActiveAction(item);
          return;
        }
      },
      Qt::QueuedConnection);
  menu.exec(at);
}

void QtPopupMenu::PopupAtPointer() {
  menu_->exec(QCursor::pos());
}

}  // namespace platform_qt
