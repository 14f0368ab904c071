// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/close_requests.h"

#include <QByteArray>
#include <QGuiApplication>

#include "platform/qt/x11/connection.h"

namespace platform_qt {

using x11::Connection;

namespace {
// Takes the window manager's close request for one window out of the native event stream while a
// modal window is open, since Qt drops a close meant for a blocked window, and runs the callback
// instead.
class CloseRequestFilter final : public x11::WindowEventFilter {
 public:
  CloseRequestFilter(QWidget* window, const x11::Atoms& atoms, std::function<void()> close)
      : WindowEventFilter(window),
        protocols_(atoms.ewmh.WM_PROTOCOLS),
        deleteWindow_(atoms.wmDeleteWindow),
        close_(std::move(close)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // With no modal window open, the request is left to Qt's ordinary close handling.
    if (type != "xcb_generic_event_t" || !window_ || !QGuiApplication::modalWindow()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 161 masks to 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // WM_PROTOCOLS also carries other messages, such as pings, which must still reach Qt.
    if (client->window != static_cast<xcb_window_t>(window_->winId()) ||
        client->type != protocols_ || client->format != 32 ||
        client->data.data32[0] != deleteWindow_) {
      return false;
    }
    close_();
    // Ends the event here, so Qt doesn't handle the same request too.
    return true;
  }

 private:
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
  std::function<void()> close_;
};
}  // namespace

bool ClosesPassModalBlock() {
  return Connection() != nullptr;
}

void ObeyCloseWhileBlocked(QWidget* window, std::function<void()> close) {
  if (const x11::Atoms* atoms = x11::ServerAtoms()) {
    new CloseRequestFilter(window, *atoms, std::move(close));
  }
}

}  // namespace platform_qt
