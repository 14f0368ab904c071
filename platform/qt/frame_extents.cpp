// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/frame_extents.h"

#include <QByteArray>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/qt/x11_connection.h"

namespace platform_qt {

using x11::Atom;
using x11::Connection;
using x11::Freed;
using x11::NativeId;

namespace {
xcb_get_property_cookie_t AskExtents(xcb_connection_t* c, xcb_window_t id) {
  return xcb_get_property(c, 0, id, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
}

std::optional<QMargins> AnnouncedExtents(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
  const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, asked, nullptr)};
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.reply) != 16) {
    return std::nullopt;
  }
  const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.reply));
  // Announced as left, right, top, bottom.
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));
}

// What the window manager's frame window (the ancestor just below the root) adds around the
// client, its own border included.
std::optional<QMargins> ParentFrame(xcb_connection_t* c, xcb_window_t id) {
  xcb_window_t frame = id;
  xcb_window_t root = XCB_WINDOW_NONE;
  for (int depth = 0; depth < 16; ++depth) {
    const Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr)};
    if (!tree) return std::nullopt;
    root = tree->root;
    if (tree->parent == root || tree->parent == XCB_WINDOW_NONE) break;
    frame = tree->parent;
  }
  if (frame == id) return std::nullopt;  // not reparented
  // Asked together, answered in one round trip.
  const xcb_get_geometry_cookie_t outerAsked = xcb_get_geometry(c, frame);
  const xcb_get_geometry_cookie_t clientAsked = xcb_get_geometry(c, id);
  const xcb_translate_coordinates_cookie_t atAsked = xcb_translate_coordinates(c, id, root, 0, 0);
  const Freed<xcb_get_geometry_reply_t> outer{xcb_get_geometry_reply(c, outerAsked, nullptr)};
  const Freed<xcb_get_geometry_reply_t> client{xcb_get_geometry_reply(c, clientAsked, nullptr)};
  const Freed<xcb_translate_coordinates_reply_t> at{
      xcb_translate_coordinates_reply(c, atAsked, nullptr)};
  if (!outer || !client || !at) return std::nullopt;
  const int left = at->dst_x - outer->x, top = at->dst_y - outer->y;
  const int right = outer->x + outer->width + 2 * outer->border_width - (at->dst_x + client->width);
  const int bottom =
      outer->y + outer->height + 2 * outer->border_width - (at->dst_y + client->height);
  return QMargins(left, top, right, bottom);
}

class FrameWatch final : public x11::WindowEventFilter {
 public:
  FrameWatch(QWidget* window, xcb_connection_t* c, std::function<void()> changed)
      : WindowEventFilter(window),
        extents_(Atom(c, "_NET_FRAME_EXTENTS")),
        changed_(std::move(changed)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_) return false;
    const xcb_window_t id = NativeId(window_);
    if (!id) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool relevant = false;
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        relevant = e->window == id && e->atom == extents_;
        break;
      }
      case XCB_REPARENT_NOTIFY:
        relevant = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == id;
        break;
      case XCB_MAP_NOTIFY:
        relevant = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id;
        break;
      case XCB_CONFIGURE_NOTIFY:
        relevant = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == id;
        break;
      default:
        break;
    }
    // Told once the event loop is back, so Qt has taken the event in first; a burst of events
    // makes one call.
    if (relevant && !pending_) {
      pending_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            pending_ = false;
            if (window_) changed_();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  xcb_atom_t extents_;
  std::function<void()> changed_;
  bool pending_ = false;
};

// Whether the window manager says it announces frame extents; one that does is waited for,
// since its frame window may hold invisible borders and shadows as well.
xcb_get_property_cookie_t AskSupported(xcb_connection_t* c) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  return xcb_get_property(c, 0, screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE},
                          Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096);
}

bool Supported(xcb_connection_t* c, xcb_get_property_cookie_t asked, const char* name) {
  const xcb_atom_t wanted = Atom(c, name);
  const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, asked, nullptr)};
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.reply));
  const int n = xcb_get_property_value_length(reply.reply) / 4;
  return std::find(atoms, atoms + n, wanted) != atoms + n;
}

bool ExtentsAnnounced(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
  return Supported(c, asked, "_NET_FRAME_EXTENTS");
}

QMargins Logical(const QMargins& device, const QWidget* window) {
  const qreal ratio = window->devicePixelRatioF();
  return QMargins(qRound(device.left() / ratio), qRound(device.top() / ratio),
                  qRound(device.right() / ratio), qRound(device.bottom() / ratio));
}
}  // namespace

namespace {
// Stand-ins being framed, by the window they stand in for.
struct Probe {
  xcb_connection_t* connection;
  xcb_window_t window, probe;
};
std::vector<Probe>& Probes() {
  static std::vector<Probe> probes;
  return probes;
}

// Whether any client manages the screen's windows.
bool Managed(xcb_connection_t* c, xcb_window_t root) {
  const Freed<xcb_get_window_attributes_reply_t> a{
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr)};
  return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

// A window manager that answers no request for the frame still frames what is mapped: a small
// stand-in with the window's class, type and frame hints (not its name, which is the game's
// window's alone), mapped far above and right of the screen, out of task bars and pagers,
// transparent where a compositor draws and never activated, gets the frame the window will get.
// A window manager that keeps every window on the screen places it itself (KDE's in the middle,
// under the target window about to be shown), where it stands for a few milliseconds.
bool MapProbe(xcb_connection_t* c, const xcb_screen_t* screen, xcb_window_t id) {
  if (!Managed(c, screen->root)) return false;
  const xcb_window_t probe = xcb_generate_id(c);
  constexpr int kSize = 32;
  const auto farRight = static_cast<int16_t>(std::min(screen->width_in_pixels + 16000, 32000));
  constexpr int16_t kFarUp = -16000;
  const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};  // border pixel, events
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, farRight, kFarUp, kSize, kSize, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
  std::vector<xcb_get_property_cookie_t> asked;
  const xcb_atom_t copied[] = {XCB_ATOM_WM_CLASS, Atom(c, "_NET_WM_WINDOW_TYPE"),
                               Atom(c, "_MOTIF_WM_HINTS")};
  for (const xcb_atom_t a : copied) {
    asked.push_back(xcb_get_property(c, 0, id, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 256));
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(c, asked[i], nullptr)};
    if (!r || r->type == XCB_ATOM_NONE) continue;
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, probe, copied[i], r->type, r->format,
        static_cast<uint32_t>(xcb_get_property_value_length(r.reply) / std::max(1, r->format / 8)),
        xcb_get_property_value(r.reply));
  }
  // Placed where asked, by its client area (position and gravity given), with no input.
  uint32_t sizeHints[18] = {};
  constexpr uint32_t kUserPosition = 1, kProgramPosition = 4, kGravityGiven = 1u << 9;
  sizeHints[0] = kUserPosition | kProgramPosition | kGravityGiven;
  sizeHints[1] = static_cast<uint32_t>(farRight);
  sizeHints[2] = static_cast<uint32_t>(kFarUp);
  sizeHints[17] = XCB_GRAVITY_STATIC;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
  const uint32_t wmHints[9] = {1, 0};  // input given: none
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                      wmHints);
  const uint32_t transparent = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, Atom(c, "_NET_WM_WINDOW_OPACITY"),
                      XCB_ATOM_CARDINAL, 32, 1, &transparent);
  const uint32_t never = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, Atom(c, "_NET_WM_USER_TIME"),
                      XCB_ATOM_CARDINAL, 32, 1, &never);
  const xcb_atom_t states[] = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      2, states);
  xcb_map_window(c, probe);
  xcb_flush(c);
  Probes().push_back({c, id, probe});
  return true;
}
}  // namespace

bool FrameExtentsAnnounced() {
  xcb_connection_t* c = Connection();
  return c && ExtentsAnnounced(c, AskSupported(c));
}

bool AskFrameExtents(QWidget* window) {
  xcb_connection_t* c = Connection();
  const xcb_window_t id = c ? static_cast<xcb_window_t>(window->winId()) : 0;
  const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
  if (!id || !screen) return false;
  if (!Supported(c, AskSupported(c), "_NET_REQUEST_FRAME_EXTENTS")) {
    return MapProbe(c, screen, id);
  }
  xcb_client_message_event_t ask{};
  ask.response_type = XCB_CLIENT_MESSAGE;
  ask.format = 32;
  ask.window = id;
  ask.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ask));
  xcb_flush(c);
  return true;
}

std::optional<QMargins> AnsweredFrameExtents(const QWidget* window,
                                             std::chrono::steady_clock::time_point deadline) {
  xcb_connection_t* c = Connection();
  const xcb_window_t id = c ? NativeId(window) : 0;
  if (!id) return std::nullopt;
  auto& probes = Probes();
  const auto probe = std::find_if(probes.begin(), probes.end(), [&](const Probe& p) {
    return p.connection == c && p.window == id;
  });
  const xcb_window_t asked = probe != probes.end() ? probe->probe : id;
  if (probe != probes.end()) probes.erase(probe);
  // Start-up handles no event before it ends, so the frame is looked at until it is there; a
  // window manager answers within a millisecond or two when idle. A stand-in's frame is the one
  // announced, or where the window manager announces none, what its frame window adds once it
  // has reparented the stand-in.
  const bool announced = asked == id || ExtentsAnnounced(c, AskSupported(c));
  std::optional<QMargins> device;
  for (;;) {
    device = announced ? AnnouncedExtents(c, AskExtents(c, asked)) : ParentFrame(c, asked);
    if (device || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (asked != id) {
    xcb_destroy_window(c, asked);
    xcb_flush(c);
  }
  if (!device) return std::nullopt;
  return Logical(*device, window);
}

std::optional<QMargins> FrameMargins(const QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) {
    if (!window->isVisible()) return std::nullopt;
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const xcb_window_t id = NativeId(window);
  if (!id) return std::nullopt;
  // Both asked before either answer is waited for: one round trip.
  const xcb_get_property_cookie_t extentsAsked = AskExtents(c, id);
  const xcb_get_property_cookie_t supportedAsked = AskSupported(c);
  std::optional<QMargins> device = AnnouncedExtents(c, extentsAsked);
  const bool announced = ExtentsAnnounced(c, supportedAsked);
  if (!device && !announced) device = ParentFrame(c, id);
  if (!device) return std::nullopt;  // not framed yet
  return Logical(*device, window);
}

bool WatchFrame(QWidget* window, std::function<void()> changed) {
  xcb_connection_t* c = Connection();
  if (c) new FrameWatch(window, c, std::move(changed));
  return c != nullptr;
}

}  // namespace platform_qt
