// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/popup_focus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace platform_qt {

namespace {
// Sees every focus event of the program's windows.
class PopupFocusFilter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWindowType()) return false;
    if (event->type() == QEvent::FocusOut) {
      // Into a popup: the window it opened from loses nothing.
      if (QApplication::activePopupWidget() && watched != PopupWindow()) {
        left_ = watched;
        return true;
      }
      return false;
    }
    if (event->type() != QEvent::FocusIn) return false;
    // Back from the popups to the window they opened from.
    const bool back = watched == left_ && !QApplication::activePopupWidget();
    if (watched != PopupWindow()) left_ = nullptr;
    return back;
  }

 private:
  static QObject* PopupWindow() {
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->windowHandle() : nullptr;
  }

  QObject* left_ = nullptr;  // the window that lost the focus to a popup, until it is back
};
}  // namespace

void KeepWindowsActiveUnderPopups() {
  static PopupFocusFilter filter;
  static bool installed = false;
  if (installed) return;
  installed = true;
  QCoreApplication::instance()->installEventFilter(&filter);
}

}  // namespace platform_qt
