// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/frame_extents.h"

#include <QByteArray>
#include <QRect>
#include <QWidget>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <xcb/xcb_icccm.h>

#include "platform/qt/x11/connection.h"

namespace platform_qt {

using x11::Connection;
using x11::Freed;
using x11::InWmState;
using x11::kScreen;
using x11::NativeId;

namespace {
// The connection the waits listen on, made on the first wait and kept: Qt's own has its events
// read on Qt's thread, where a wait that handles none never sees them.
xcb_connection_t* WaitConnection() {
  static xcb_connection_t* const c = []() -> xcb_connection_t* {
    xcb_connection_t* made = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(made)) return made;
    xcb_disconnect(made);
    return nullptr;
  }();
  return c;
}
}  // namespace

// Events of one window and of the root's children, on the waits' connection.
class EventWait {
 public:
  explicit EventWait(xcb_window_t window) : window_(window) {
    if (!window || !(c_ = WaitConnection())) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    Select(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    // Once answered, the server reports every change after this point: the caller's first look,
    // made after, misses none.
    const Freed<xcb_get_input_focus_reply_t> synced{
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)};
    Drain();
  }
  ~EventWait() {
    if (!c_) return;
    Select(0, 0);
    xcb_flush(c_);
    Drain();
  }

  bool Await(std::chrono::steady_clock::time_point deadline) {
    using std::chrono::steady_clock;
    for (;;) {
      if (Drain()) return true;
      const auto left = deadline - steady_clock::now();
      if (left <= steady_clock::duration::zero()) return false;
      if (!c_ || xcb_connection_has_error(c_)) {
        // With no connection to listen on, a look every millisecond until the deadline.
        std::this_thread::sleep_for(
            std::min<steady_clock::duration>(left, std::chrono::milliseconds(1)));
        return true;
      }
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      poll(&fd, 1, static_cast<int>(ms));
    }
  }

 private:
  void Select(uint32_t own, uint32_t root) {
    xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &own);
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &root);
  }
  // Whether anything came (an error for a window gone included).
  bool Drain() {
    bool any = false;
    while (xcb_generic_event_t* e = c_ ? xcb_poll_for_event(c_) : nullptr) {
      free(e);
      any = true;
    }
    return any;
  }

  xcb_window_t window_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

WindowChanges::WindowChanges(const QWidget* window)
    : wait_(x11::ServerAtoms() ? std::make_unique<EventWait>(NativeId(window)) : nullptr) {}
WindowChanges::~WindowChanges() = default;

bool WindowChanges::Await(std::chrono::steady_clock::time_point deadline) {
  return wait_ && wait_->Await(deadline);
}

namespace {
std::optional<QMargins> AnnouncedExtents(xcb_ewmh_connection_t* ewmh,
                                         xcb_get_property_cookie_t asked) {
  xcb_ewmh_get_extents_reply_t e;
  if (!xcb_ewmh_get_frame_extents_reply(ewmh, asked, &e, nullptr)) return std::nullopt;
  return QMargins(static_cast<int>(e.left), static_cast<int>(e.top), static_cast<int>(e.right),
                  static_cast<int>(e.bottom));
}

// The invisible part of a frame window of `size`: where the window manager draws a shadow round
// its frame in a window with an alpha channel, what lies outside the frame as drawn. Told by the
// frame window's _GTK_FRAME_EXTENTS where it has them, else seen in its pixels: the first fully
// opaque one from each edge, along the middle row and column. Nothing while the frame is not
// drawn yet. No margins for a frame window without alpha.
std::optional<QMargins> Shadow(xcb_connection_t* c, xcb_window_t frame, QSize size, int depth) {
  if (depth != 32 || size.width() < 3 || size.height() < 3) return QMargins();
  const x11::Atoms* atoms = x11::ServerAtoms();
  if (atoms && atoms->gtkFrameExtents != XCB_ATOM_NONE) {
    const Freed<xcb_get_property_reply_t> told{xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, frame, atoms->gtkFrameExtents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr)};
    if (told && told->format == 32 && xcb_get_property_value_length(told.reply) == 16) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(told.reply));
      return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3]));
    }
  }
  // One row and one column, each in one request.
  const auto line = [&](int x, int y, int w, int h) {
    return xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, frame, static_cast<int16_t>(x),
                         static_cast<int16_t>(y), static_cast<uint16_t>(w),
                         static_cast<uint16_t>(h), ~0u);
  };
  const xcb_get_image_cookie_t rowAsked = line(0, size.height() / 2, size.width(), 1);
  const xcb_get_image_cookie_t columnAsked = line(size.width() / 2, 0, 1, size.height());
  const Freed<xcb_get_image_reply_t> row{xcb_get_image_reply(c, rowAsked, nullptr)};
  const Freed<xcb_get_image_reply_t> column{xcb_get_image_reply(c, columnAsked, nullptr)};
  if (!row || !column) return QMargins();
  // Pixels of 32 bits, alpha in the top byte.
  const auto opaque = [](const xcb_get_image_reply_t* image, int count, int i) {
    if (xcb_get_image_data_length(image) < count * 4) return false;
    uint32_t pixel;
    std::memcpy(&pixel, xcb_get_image_data(image) + 4 * i, 4);
    return (pixel >> 24) == 0xff;
  };
  const auto firstOpaque = [&](const xcb_get_image_reply_t* image, int count, bool fromEnd) {
    for (int k = 0; k < count; ++k) {
      if (opaque(image, count, fromEnd ? count - 1 - k : k)) return k;
    }
    return -1;
  };
  const int left = firstOpaque(row.reply, size.width(), false);
  const int right = firstOpaque(row.reply, size.width(), true);
  const int top = firstOpaque(column.reply, size.height(), false);
  const int bottom = firstOpaque(column.reply, size.height(), true);
  if (left < 0 || top < 0) return std::nullopt;  // not drawn yet
  return QMargins(left, top, right, bottom);
}

// The shadow last seen drawn: a window manager's theme gives every frame the same, and a frame
// looked at before it is drawn is taken to have it.
QMargins& LastShadow() {
  static QMargins shadow;
  return shadow;
}

// What the window manager's frame window (the ancestor just below the root) adds around the
// client, its own border included and any invisible shadow left out. Nothing before it is
// drawn where `drawn` is asked for.
std::optional<QMargins> ParentFrame(xcb_connection_t* c, xcb_window_t id, bool drawn = false) {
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
  // Not reparented: unframed yet, or managed by a window manager that frames nothing itself
  // (sway's XWayland draws its borders outside X), which says so by the window's state.
  if (frame == id) return InWmState(c, id) ? std::optional<QMargins>(QMargins()) : std::nullopt;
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
  std::optional<QMargins> shadow = Shadow(c, frame, QSize(outer->width, outer->height), outer->depth);
  // While the window manager draws a frame again (weston's does on a focus change), parts of it
  // may be clear down to the client and read as a frame of nothing there. A frame drawn has its
  // title bar opaque above the client and its borders all drawn or all absent: anything else is
  // a frame not drawn yet.
  if (shadow) {
    const bool clearLeft = shadow->left() >= left, clearRight = shadow->right() >= right,
               clearBottom = shadow->bottom() >= bottom;
    if (shadow->top() >= top || clearLeft != clearRight || clearLeft != clearBottom) shadow.reset();
  }
  if (!shadow && drawn) return std::nullopt;
  if (shadow) LastShadow() = *shadow;
  const QMargins invisible = shadow.value_or(LastShadow());
  return QMargins(left - invisible.left(), top - invisible.top(), right - invisible.right(),
                  bottom - invisible.bottom());
}

class FrameWatch final : public x11::WindowEventFilter {
 public:
  FrameWatch(QWidget* window, xcb_atom_t extents, std::function<void()> changed)
      : WindowEventFilter(window), extents_(extents), changed_(std::move(changed)) {}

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

bool Supported(xcb_ewmh_connection_t* ewmh, xcb_get_property_cookie_t asked, xcb_atom_t wanted) {
  xcb_ewmh_get_atoms_reply_t supported;
  if (!xcb_ewmh_get_supported_reply(ewmh, asked, &supported, nullptr)) return false;
  const xcb_atom_t* begin = supported.atoms;
  const xcb_atom_t* end = begin + supported.atoms_len;
  const bool found = std::find(begin, end, wanted) != end;
  xcb_ewmh_get_atoms_reply_wipe(&supported);
  return found;
}

// Whether the window manager says it announces frame extents; one that does is waited for,
// since its frame window may hold invisible borders and shadows as well.
bool ExtentsAnnounced(xcb_ewmh_connection_t* ewmh, xcb_get_property_cookie_t asked) {
  return Supported(ewmh, asked, ewmh->_NET_FRAME_EXTENTS);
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
bool MapProbe(x11::Atoms* atoms, xcb_window_t id) {
  xcb_ewmh_connection_t* ewmh = &atoms->ewmh;
  xcb_connection_t* c = ewmh->connection;
  const xcb_screen_t* screen = ewmh->screens[kScreen];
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
  const xcb_atom_t copied[] = {XCB_ATOM_WM_CLASS, ewmh->_NET_WM_WINDOW_TYPE, atoms->motifWmHints};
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
  // Placed where asked, by its client area (position, by the user and the program alike, and
  // gravity given), with no input.
  xcb_size_hints_t sizeHints{};
  xcb_icccm_size_hints_set_position(&sizeHints, 1, farRight, kFarUp);
  sizeHints.flags |= XCB_ICCCM_SIZE_HINT_P_POSITION;
  xcb_icccm_size_hints_set_win_gravity(&sizeHints, XCB_GRAVITY_STATIC);
  xcb_icccm_set_wm_normal_hints(c, probe, &sizeHints);
  xcb_icccm_wm_hints_t wmHints{};
  xcb_icccm_wm_hints_set_input(&wmHints, 0);
  xcb_icccm_set_wm_hints(c, probe, &wmHints);
  const uint32_t transparent = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, atoms->windowOpacity, XCB_ATOM_CARDINAL, 32,
                      1, &transparent);
  xcb_ewmh_set_wm_user_time(ewmh, probe, 0);  // never activated
  // Unmapped yet, so the states go on as its property.
  xcb_atom_t states[] = {ewmh->_NET_WM_STATE_SKIP_TASKBAR, ewmh->_NET_WM_STATE_SKIP_PAGER};
  xcb_ewmh_set_wm_state(ewmh, probe, 2, states);
  xcb_map_window(c, probe);
  xcb_flush(c);
  Probes().push_back({c, id, probe});
  return true;
}
}  // namespace

bool FrameExtentsAnnounced() {
  x11::Atoms* atoms = x11::ServerAtoms();
  return atoms && ExtentsAnnounced(&atoms->ewmh, xcb_ewmh_get_supported(&atoms->ewmh, kScreen));
}

bool AskFrameExtents(QWidget* window) {
  x11::Atoms* atoms = x11::ServerAtoms();
  const xcb_window_t id = atoms ? static_cast<xcb_window_t>(window->winId()) : 0;
  if (!id) return false;
  xcb_ewmh_connection_t* ewmh = &atoms->ewmh;
  if (!Supported(ewmh, xcb_ewmh_get_supported(ewmh, kScreen), ewmh->_NET_REQUEST_FRAME_EXTENTS)) {
    return MapProbe(atoms, id);
  }
  xcb_ewmh_request_frame_extents(ewmh, kScreen, id);
  xcb_flush(ewmh->connection);
  return true;
}

std::optional<QMargins> AnsweredFrameExtents(const QWidget* window,
                                             std::chrono::steady_clock::time_point deadline) {
  x11::Atoms* atoms = x11::ServerAtoms();
  const xcb_window_t id = atoms ? NativeId(window) : 0;
  if (!id) return std::nullopt;
  xcb_ewmh_connection_t* ewmh = &atoms->ewmh;
  xcb_connection_t* c = ewmh->connection;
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
  const bool announced =
      asked == id || ExtentsAnnounced(ewmh, xcb_ewmh_get_supported(ewmh, kScreen));
  std::optional<QMargins> device;
  EventWait changes(asked);
  for (;;) {
    device = announced ? AnnouncedExtents(ewmh, xcb_ewmh_get_frame_extents(ewmh, asked))
                       : ParentFrame(c, asked, true);
    if (device) break;
    // A frame's drawing sends no event to others: while one may be waited for, looked at again
    // every couple of milliseconds as well.
    const auto until =
        announced
            ? deadline
            : std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    if (!changes.Await(until) && until == deadline) break;
  }
  if (asked != id) {
    xcb_destroy_window(c, asked);
    xcb_flush(c);
  }
  return device;
}

std::optional<QMargins> FrameMargins(const QWidget* window) {
  if (!Connection()) {
    if (!window->isVisible()) return std::nullopt;
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const std::optional<QMargins> device = DeviceFrameMargins(window);
  if (!device) return std::nullopt;
  return Logical(*device, window);
}

std::optional<QMargins> DeviceFrameMargins(const QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c) {
    const std::optional<QMargins> logical = FrameMargins(window);
    if (!logical) return std::nullopt;
    const qreal ratio = window->devicePixelRatioF();
    return QMargins(qRound(logical->left() * ratio), qRound(logical->top() * ratio),
                    qRound(logical->right() * ratio), qRound(logical->bottom() * ratio));
  }
  const xcb_window_t id = NativeId(window);
  x11::Atoms* atoms = id ? x11::ServerAtoms() : nullptr;
  if (!atoms) return std::nullopt;
  xcb_ewmh_connection_t* ewmh = &atoms->ewmh;
  // Both asked before either answer is waited for: one round trip.
  const xcb_get_property_cookie_t extentsAsked = xcb_ewmh_get_frame_extents(ewmh, id);
  const xcb_get_property_cookie_t supportedAsked = xcb_ewmh_get_supported(ewmh, kScreen);
  std::optional<QMargins> device = AnnouncedExtents(ewmh, extentsAsked);
  const bool announced = ExtentsAnnounced(ewmh, supportedAsked);
  if (!device && !announced) device = ParentFrame(c, id);
  return device;  // nothing while not framed yet
}

bool AwaitTakenIn(const QWidget* window, std::chrono::steady_clock::time_point deadline) {
  x11::Atoms* atoms = x11::ServerAtoms();
  const xcb_window_t id = atoms ? NativeId(window) : 0;
  if (!id) return false;
  xcb_connection_t* c = atoms->ewmh.connection;
  if (!Managed(c, atoms->ewmh.screens[kScreen]->root)) return false;
  // Taken in and shown: window managers set the state before they map the frame.
  const auto viewable = [&] {
    const Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr)};
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  };
  EventWait changes(id);
  for (;;) {
    if (InWmState(c, id) && viewable()) return true;
    if (!changes.Await(deadline)) return false;
  }
}

bool WatchFrame(QWidget* window, std::function<void()> changed) {
  x11::Atoms* atoms = x11::ServerAtoms();
  if (atoms) new FrameWatch(window, atoms->ewmh._NET_FRAME_EXTENTS, std::move(changed));
  return atoms != nullptr;
}

}  // namespace platform_qt
