#include "platform/qt/x11.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform_qt {

namespace {
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}
}  // namespace

void SkipTaskbar(QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
  std::vector<xcb_atom_t> states;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (reply) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      states.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
  }
  // Added to what is there, so the states Qt sets itself when mapping (above others) are kept.
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t atom = Atom(c, name);
    if (std::find(states.begin(), states.end(), atom) == states.end()) states.push_back(atom);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(states.size()), states.data());
  xcb_flush(c);
}

namespace {
class CloseRequestFilter final : public QObject, public QAbstractNativeEventFilter {
 public:
  CloseRequestFilter(QWidget* window, xcb_connection_t* c, std::function<void()> close)
      : QObject(window),
        window_(window),
        protocols_(Atom(c, "WM_PROTOCOLS")),
        deleteWindow_(Atom(c, "WM_DELETE_WINDOW")),
        close_(std::move(close)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~CloseRequestFilter() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !QGuiApplication::modalWindow()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->window != static_cast<xcb_window_t>(window_->winId()) ||
        client->type != protocols_ || client->format != 32 ||
        client->data.data32[0] != deleteWindow_) {
      return false;
    }
    close_();
    return true;
  }

 private:
  QWidget* window_;
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
  std::function<void()> close_;
};
}  // namespace

std::optional<QPoint> ClientOriginOnScreen(QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection() || !window->windowHandle()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
      c,
      xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()), screen->root, 0, 0),
      nullptr);
  if (!reply) return std::nullopt;
  const QPointF device(reply->dst_x, reply->dst_y);
  free(reply);
  return (device / window->devicePixelRatioF()).toPoint();
}

void ObeyCloseWhileBlocked(QWidget* window, std::function<void()> close) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  new CloseRequestFilter(window, x11->connection(), std::move(close));
}

}  // namespace platform_qt
