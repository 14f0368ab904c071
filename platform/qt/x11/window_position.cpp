// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/window_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb_icccm.h>

#include "platform/qt/x11/connection.h"

namespace platform_qt {

using x11::Connection;
using x11::NativeId;

std::optional<QPoint> ClientOriginOnScreen(QWidget* window) {
  const std::optional<QPoint> device = ClientOriginInDevicePixels(window);
  if (!device) return std::nullopt;
  return (QPointF(*device) / window->devicePixelRatioF()).toPoint();
}

std::optional<QPoint> ClientOriginInDevicePixels(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window->windowHandle()) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  const x11::Freed<xcb_translate_coordinates_reply_t> reply{xcb_translate_coordinates_reply(
      c,
      xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()), screen->root, 0, 0),
      nullptr)};
  if (!reply) return std::nullopt;
  return QPoint(reply->dst_x, reply->dst_y);
}

bool X11MoveOuter(QWidget* window, QPoint outer, const QMargins& frame) {
  xcb_connection_t* c = Connection();
  const xcb_window_t id = c ? NativeId(window) : 0;
  if (!id) return false;
  // With static gravity a configured position is the client area's; with any other (Qt picks
  // north-west for windows placed by their frame) the window manager puts the frame there.
  bool staticGravity = false;
  xcb_size_hints_t hints{};
  if (xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, id), &hints,
                                          nullptr)) {
    staticGravity = (hints.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) &&
                    hints.win_gravity == XCB_GRAVITY_STATIC;
    // Window managers read north-west gravity their own way when a mapped window moves (twm
    // puts its frame's inside, not its border, on the point, icewm the client's border): the
    // client's own position is the one thing all of them agree on. The hint goes ahead of the
    // move it is for.
    if (!staticGravity) {
      xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_STATIC);
      xcb_icccm_set_wm_normal_hints(c, id, &hints);
      staticGravity = true;
    }
  }
  const QPoint at = staticGravity ? outer + QPoint(frame.left(), frame.top()) : outer;
  const uint32_t values[2] = {static_cast<uint32_t>(at.x()), static_cast<uint32_t>(at.y())};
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

bool PlaceByFrameCorner(QWidget* window, QPoint outer) {
  if (!window->testAttribute(Qt::WA_WState_Created) || !window->windowHandle()) return false;
  // The frame answered before the map is an estimate (mutter's is a normal window's, whatever
  // the window's type), and a client area placed by it is off by the difference. Qt places a
  // window made before it is moved by its client area, unless its own window is given the
  // frame's position, on the rect the widget holds.
  window->setGeometry(QRect(outer, window->size()));
  window->windowHandle()->setFramePosition(outer);
  return true;
}

std::optional<QRect> X11ScreenArea() {
  xcb_connection_t* c = Connection();
  if (!c) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  // The root's size is in device pixels; Qt's coordinates are logical.
  const QScreen* primary = QGuiApplication::primaryScreen();
  const qreal ratio = primary && primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1;
  return QRect(QPoint(0, 0),
               (QSizeF(screen->width_in_pixels, screen->height_in_pixels) / ratio).toSize());
}

}  // namespace platform_qt
