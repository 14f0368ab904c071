// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace platform_qt {

namespace {
// The names this file asks the server for.
constexpr const char* kAtomNames[] = {"_NET_WM_STATE",
                                      "_NET_WM_STATE_SKIP_TASKBAR",
                                      "_NET_WM_STATE_SKIP_PAGER",
                                      "WM_PROTOCOLS",
                                      "WM_DELETE_WINDOW",
                                      "_NET_FRAME_EXTENTS",
                                      "_NET_SUPPORTED",
                                      "_MOTIF_WM_HINTS",
                                      "_NET_REQUEST_FRAME_EXTENTS",
                                      "_NET_WM_USER_TIME",
                                      "_NET_WM_WINDOW_OPACITY",
                                      "_NET_WM_WINDOW_TYPE"};

// An atom stays the same for the life of the server, so each name is asked for once per
// connection, and on the first ask every name of kAtomNames goes with it: each ask waited on is a
// round trip, which at start-up queues behind the window manager's work, and the requests sent
// together are answered in one.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  struct Known {
    xcb_connection_t* connection;
    std::string name;
    xcb_atom_t atom;
  };
  static std::vector<Known> known;
  bool connectionKnown = false;
  for (const Known& k : known) {
    if (k.connection != c) continue;
    if (k.name == name) return k.atom;
    connectionKnown = true;
  }
  std::vector<std::string> names{name};
  if (!connectionKnown) {
    for (const char* n : kAtomNames) {
      if (names.front() != n) names.emplace_back(n);
    }
  }
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const std::string& n : names) {
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(n.size()), n.c_str()));
  }
  xcb_atom_t atom = XCB_ATOM_NONE;
  for (std::size_t i = 0; i < names.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
    if (!reply) continue;
    if (i == 0) atom = reply->atom;
    known.push_back({c, names[i], reply->atom});
    free(reply);
  }
  return atom;
}
xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The window's native id, or 0 while it has none; never creates one.
xcb_window_t NativeId(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle && handle->handle() ? static_cast<xcb_window_t>(handle->winId()) : 0;
}

template <typename Reply>
struct Freed {
  Reply* reply;
  ~Freed() { free(reply); }
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};
}  // namespace

void SkipTaskbar(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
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
// A filter of the X events that concern one window, living as long as the window does.
class WindowEventFilter : public QObject, public QAbstractNativeEventFilter {
 protected:
  explicit WindowEventFilter(QWidget* window) : QObject(window), window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~WindowEventFilter() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  QPointer<QWidget> window_;
};

class CloseRequestFilter final : public WindowEventFilter {
 public:
  CloseRequestFilter(QWidget* window, xcb_connection_t* c, std::function<void()> close)
      : WindowEventFilter(window),
        protocols_(Atom(c, "WM_PROTOCOLS")),
        deleteWindow_(Atom(c, "WM_DELETE_WINDOW")),
        close_(std::move(close)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_ || !QGuiApplication::modalWindow()) return false;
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

bool ClosesPassModalBlock() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 && x11->connection();
}

void ObeyCloseWhileBlocked(QWidget* window, std::function<void()> close) {
  if (xcb_connection_t* c = Connection()) new CloseRequestFilter(window, c, std::move(close));
}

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

class FrameWatch final : public WindowEventFilter {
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

bool WatchFrame(QWidget* window, std::function<void()> changed) {
  xcb_connection_t* c = Connection();
  if (c) new FrameWatch(window, c, std::move(changed));
  return c != nullptr;
}

void TitleOnlyFrame(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  // The Motif hints: flags (functions and decorations given), functions, decorations, input
  // mode, status.
  constexpr uint32_t kFunctions = 1, kDecorations = 2;
  constexpr uint32_t kMove = 4;
  constexpr uint32_t kBorder = 2, kTitle = 8;
  const uint32_t hints[5] = {kFunctions | kDecorations, kMove, kBorder | kTitle, 0, 0};
  const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom,
                      atom, 32, 5, hints);
  xcb_flush(c);
}

std::optional<QRect> X11RootGeometry() {
  xcb_connection_t* c = Connection();
  if (!c) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

QByteArray CompoundText(const QString& text) {
  // ISO 8859-5's right half, from 0xA1: Cyrillic, with a soft hyphen, a numero sign and a
  // section sign among it.
  const auto cyrillic = [](char32_t c) -> int {
    if (c >= 0x401 && c <= 0x40C) return static_cast<int>(c - 0x401 + 0xA1);
    if (c == 0xAD) return 0xAD;
    if (c >= 0x40E && c <= 0x44F) return static_cast<int>(c - 0x40E + 0xAE);
    if (c == 0x2116) return 0xF0;
    if (c >= 0x451 && c <= 0x45C) return static_cast<int>(c - 0x451 + 0xF1);
    if (c == 0xA7) return 0xFD;
    if (c >= 0x45E && c <= 0x45F) return static_cast<int>(c - 0x45E + 0xFE);
    return -1;
  };
  // The text starts with ASCII on the left half and Latin-1 on the right.
  QByteArray out;
  char right = 'A';
  const auto use = [&](char set) {
    if (right == set) return;
    out.append("\x1b-").append(set);
    right = set;
  };
  for (const char32_t c : text.toUcs4()) {
    if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
      out.append(static_cast<char>(c));
    } else if (const int byte = cyrillic(c); byte >= 0 && (c < 0xA0 || c > 0xFF || right == 'L')) {
      use('L');
      out.append(static_cast<char>(byte));
    } else if (c >= 0xA0 && c <= 0xFF) {
      use('A');
      out.append(static_cast<char>(c));
    } else {
      out.append('?');  // no character set here holds it
    }
  }
  return out;
}

namespace {

// Qt writes the legacy names through the C library's locale: under LC_ALL=C the UTF-8 bytes of
// a Cyrillic title go out typed as Latin-1, and the icon names stay empty. Each window's names
// are written again whenever Qt has written its own.
class WindowNames : public QObject {
 public:
  explicit WindowNames(xcb_connection_t* c) : QObject(qApp), c_(c) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow()) return false;
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return false;
    if (const xcb_window_t id = NativeId(window)) Write(id, window->windowTitle());
    return false;
  }

 private:
  void Write(xcb_window_t id, const QString& title) {
    const QByteArray legacy = CompoundText(title);
    const QByteArray utf8 = title.toUtf8();
    const xcb_atom_t compound = Atom(c_, "COMPOUND_TEXT");
    for (const xcb_atom_t property : {xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_WM_ICON_NAME}})
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, property, compound, 8,
                          static_cast<uint32_t>(legacy.size()), legacy.constData());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, Atom(c_, "_NET_WM_ICON_NAME"),
                        Atom(c_, "UTF8_STRING"), 8, static_cast<uint32_t>(utf8.size()),
                        utf8.constData());
    xcb_flush(c_);
  }

  xcb_connection_t* c_;
};

}  // namespace

void KeepWindowNamesRight() {
  xcb_connection_t* c = Connection();
  if (c) qApp->installEventFilter(new WindowNames(c));
}

}  // namespace platform_qt
