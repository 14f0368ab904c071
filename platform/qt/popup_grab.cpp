// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/popup_grab.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <xcb/xcb.h>

#include "platform/qt/x11_connection.h"

namespace platform_qt {

namespace {
class GrabbedFocusFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !QApplication::activePopupWidget()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_OUT) return false;
    // Only a move made while the popup holds the keyboard: the keys still reach the popup.
    return reinterpret_cast<const xcb_focus_out_event_t*>(event)->mode ==
           XCB_NOTIFY_MODE_WHILE_GRABBED;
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
