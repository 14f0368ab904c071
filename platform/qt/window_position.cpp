// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/window_position.h"

#include <QWidget>

#include "platform/qt/x11_connection.h"

namespace platform_qt {

using x11::Connection;
using x11::Freed;
using x11::NativeId;

std::optional<QPoint> ClientOriginOnScreen(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window->windowHandle()) return std::nullopt;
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

bool X11MoveOuter(QWidget* window, QPoint outer, const QMargins& frame) {
  xcb_connection_t* c = Connection();
  const xcb_window_t id = c ? NativeId(window) : 0;
  if (!id) return false;
  // With static gravity a configured position is the client area's; with any other (Qt picks
  // north-west for windows placed by their frame) the window manager puts the frame there.
  constexpr uint32_t kWinGravityGiven = 1u << 9;
  constexpr int kGravityField = 17;
  bool staticGravity = false;
  const xcb_get_property_cookie_t hintsAsked =
      xcb_get_property(c, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18);
  const Freed<xcb_get_property_reply_t> hints{xcb_get_property_reply(c, hintsAsked, nullptr)};
  if (hints && hints->format == 32 && xcb_get_property_value_length(hints.reply) >= 18 * 4) {
    auto* v = static_cast<uint32_t*>(xcb_get_property_value(hints.reply));
    staticGravity = (v[0] & kWinGravityGiven) && v[kGravityField] == XCB_GRAVITY_STATIC;
    // Window managers read north-west gravity their own way when a mapped window moves (twm
    // puts its frame's inside, not its border, on the point, icewm the client's border): the
    // client's own position is the one thing all of them agree on. The hint goes ahead of the
    // move it is for.
    if (!staticGravity) {
      v[0] |= kWinGravityGiven;
      v[kGravityField] = XCB_GRAVITY_STATIC;
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                          XCB_ATOM_WM_SIZE_HINTS, 32, 18, v);
      staticGravity = true;
    }
  }
  const QPoint at = staticGravity ? outer + QPoint(frame.left(), frame.top()) : outer;
  const QPoint device = (QPointF(at) * window->devicePixelRatioF()).toPoint();
  const uint32_t values[2] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y())};
  xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(c);
  return true;
}

void TellQtWhereItStands(QWidget* window, QPoint client) {
  xcb_connection_t* c = Connection();
  const xcb_window_t id = c ? NativeId(window) : 0;
  if (!id) return;
  const qreal ratio = window->devicePixelRatioF();
  const QPoint at = (QPointF(client) * ratio).toPoint();
  const QSize size = (QSizeF(window->size()) * ratio).toSize();
  xcb_configure_notify_event_t notice{};
  notice.response_type = XCB_CONFIGURE_NOTIFY;
  notice.event = notice.window = id;
  notice.above_sibling = XCB_WINDOW_NONE;
  notice.x = static_cast<int16_t>(at.x());
  notice.y = static_cast<int16_t>(at.y());
  notice.width = static_cast<uint16_t>(size.width());
  notice.height = static_cast<uint16_t>(size.height());
  xcb_send_event(c, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notice));
  xcb_flush(c);
}

std::optional<QRect> X11RootGeometry() {
  xcb_connection_t* c = Connection();
  if (!c) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

}  // namespace platform_qt
