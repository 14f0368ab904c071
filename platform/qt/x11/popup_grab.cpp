// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/popup_grab.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <xcb/xcb.h>

#include "platform/qt/x11/connection.h"

namespace platform_qt {

namespace {
class GrabbedFocusFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !QApplication::activePopupWidget()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_OUT) return false;
    // The popup's own grab of the keyboard, and a move made while it holds it: the keys still
    // reach the popup, and the window keeps the focus it had.
    const auto mode = reinterpret_cast<const xcb_focus_out_event_t*>(event)->mode;
    return mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
  }
};
}  // namespace

void KeepPopupsThroughGrabbedFocusMoves() {
  static GrabbedFocusFilter filter;
  static bool installed = false;
  if (installed || !x11::Connection()) return;
  installed = true;
  QCoreApplication::instance()->installNativeEventFilter(&filter);
}

}  // namespace platform_qt
