// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up as the X server saw it: every window's creation, reparenting, map and configure from
// before the game starts until it has settled, replayed afterwards. Each of the game's windows
// must show one geometry only from the moment it first becomes viewable: its outer frame and its
// client area at the first map are the final ones, with no resize or move seen in between.

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop.h"
#include "game_session.h"

using namespace e2e;

namespace {

// One window's state as the events leave it.
struct Node {
  xcb_window_t parent = XCB_WINDOW_NONE;
  QRect rect;  // in the parent, border excluded
  int border = 0;
  bool mapped = false;
};

// A change to one window, in the order the server reported it.
struct Change {
  xcb_window_t window;
  Node node;
};

// Watches the whole window tree on a connection and a thread of its own, so that no event of the
// start-up is lost while the test waits on the game.
class TreeLog {
 public:
  TreeLog() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The tree as it stands; the game's windows come later and are followed from their creation.
    Follow(root_);
    const Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)};
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.reply);
      for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) Learn(children[i]);
    }
    xcb_flush(c_);
    thread_ = std::thread([this] { Run(); });
  }
  ~TreeLog() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (c_) xcb_disconnect(c_);
  }
  bool Ok() const { return c_ && !xcb_connection_has_error(c_); }

  // Everything up to now, once the server has sent all it had.
  std::vector<Change> Changes() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      synced_ = false;
    }
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (synced_) return changes_;
      }
      QThread::msleep(10);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }
  xcb_window_t Root() const { return root_; }

 private:
  template <typename Reply>
  struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
  };

  void Follow(xcb_window_t w) {
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
  }

  // A window met for the first time: followed from now on, its state asked for. The window
  // manager may have framed and mapped it before the follow took effect, unseen; the state asked
  // under a server grab is one moment, and the events queued from before it are dropped.
  void Learn(xcb_window_t w) {
    if (w == root_ || nodes_.count(w)) return;
    const uint32_t from = xcb_grab_server(c_).sequence;
    Follow(w);
    const auto treeAsked = xcb_query_tree(c_, w);
    const auto geometryAsked = xcb_get_geometry(c_, w);
    const auto attributesAsked = xcb_get_window_attributes(c_, w);
    xcb_ungrab_server(c_);
    xcb_flush(c_);
    const Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, treeAsked, nullptr)};
    const Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, geometryAsked, nullptr)};
    const Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c_, attributesAsked, nullptr)};
    learnedAt_[w] = from;
    Node n;
    if (tree) n.parent = tree->parent;
    if (g) n.rect = QRect(g->x, g->y, g->width, g->height), n.border = g->border_width;
    if (a) n.mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
    Set(w, n);
    if (n.parent != XCB_WINDOW_NONE && n.parent != root_) Learn(n.parent);
  }

  void Set(xcb_window_t w, const Node& n) {
    nodes_[w] = n;
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.push_back({w, n});
  }

  Node& At(xcb_window_t w) {
    if (!nodes_.count(w)) Learn(w);
    return nodes_[w];
  }

  // An event the server made before the window's state was asked for: already in that state.
  bool OlderThanLearned(const xcb_generic_event_t* e) const {
    xcb_window_t w;
    switch (e->response_type) {
      case XCB_CONFIGURE_NOTIFY: w = reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window; break;
      case XCB_MAP_NOTIFY: w = reinterpret_cast<const xcb_map_notify_event_t*>(e)->window; break;
      case XCB_UNMAP_NOTIFY: w = reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window; break;
      case XCB_REPARENT_NOTIFY: w = reinterpret_cast<const xcb_reparent_notify_event_t*>(e)->window; break;
      default: return false;
    }
    const auto it = learnedAt_.find(w);
    return it != learnedAt_.end() && static_cast<int32_t>(e->full_sequence - it->second) < 0;
  }

  void Handle(const xcb_generic_event_t* e) {
    // What a window manager sends a client itself (a configure notice in root coordinates, as
    // ICCCM asks) says nothing about the tree.
    if (e->response_type & 0x80) return;
    if (OlderThanLearned(e)) return;
    switch (e->response_type) {
      case XCB_CREATE_NOTIFY:
        Learn(reinterpret_cast<const xcb_create_notify_event_t*>(e)->window);
        break;
      case XCB_CONFIGURE_NOTIFY: {
        const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        // Reported both to the window and to its parent; a repeat changes nothing.
        Node n = At(c->window);
        n.rect = QRect(c->x, c->y, c->width, c->height);
        n.border = c->border_width;
        if (n.rect != nodes_[c->window].rect || n.border != nodes_[c->window].border) Set(c->window, n);
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
        Node n = At(m->window);
        if (!n.mapped) n.mapped = true, Set(m->window, n);
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* u = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
        Node n = At(u->window);
        if (n.mapped) n.mapped = false, Set(u->window, n);
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
        Node n = At(r->window);
        if (n.parent != r->parent) {
          n.parent = r->parent;
          n.rect.moveTo(r->x, r->y);
          Set(r->window, n);
          if (r->parent != root_) At(r->parent);
        }
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        if (nodes_.count(d->window)) {
          Node n = nodes_[d->window];
          n.mapped = false;
          n.parent = XCB_WINDOW_NONE;
          Set(d->window, n);
          nodes_.erase(d->window);
        }
        break;
      }
      default:
        break;
    }
  }

  void Run() {
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    xcb_get_input_focus_cookie_t sync{};
    bool syncing = false;
    while (!stop_ && !xcb_connection_has_error(c_)) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        Handle(e);
        std::free(e);
      }
      bool wanted;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted = !synced_ && !syncing;
      }
      if (wanted) {
        // A round trip: every event the server sent before its answer has been read by then.
        sync = xcb_get_input_focus(c_);
        xcb_flush(c_);
        syncing = true;
      }
      if (syncing) {
        void* reply = nullptr;
        if (xcb_poll_for_reply(c_, sync.sequence, &reply, nullptr)) {
          std::free(reply);
          while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            Handle(e);
            std::free(e);
          }
          syncing = false;
          std::lock_guard<std::mutex> lock(mutex_);
          synced_ = true;
        }
      }
      xcb_flush(c_);
      poll(&fd, 1, 5);
    }
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::map<xcb_window_t, Node> nodes_;  // the watching thread's alone
  std::map<xcb_window_t, uint32_t> learnedAt_;  // the request from which each one's state is known
  std::mutex mutex_;
  std::vector<Change> changes_;
  bool synced_ = true;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What a window shows on the screen at one moment: its outer frame (the top-level window that
// holds it) and its client area, both in root coordinates.
struct Shown {
  QRect outer, client;
  bool operator==(const Shown& o) const { return outer == o.outer && client == o.client; }
};

QString Describe(const QRect& r) {
  return QStringLiteral("%1 x %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Whether every window holding `client` holds all of `area` (root coordinates).
bool Unclipped(const std::map<xcb_window_t, Node>& tree, xcb_window_t root, xcb_window_t client,
               const QRect& area) {
  // The ancestors' client areas in root coordinates, from the top down.
  std::vector<const Node*> chain;
  for (xcb_window_t w = tree.at(client).parent; w != root && chain.size() < 32;) {
    const auto it = tree.find(w);
    if (it == tree.end()) return false;
    chain.push_back(&it->second);
    w = it->second.parent;
  }
  QPoint at;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& n = **it;
    at += n.rect.topLeft() + QPoint(n.border, n.border);
    if (!QRect(at, n.rect.size()).contains(area)) return false;
  }
  return true;
}

// Replays the changes and gives every distinct geometry that `client` showed while viewable.
QList<Shown> ViewableGeometries(const std::vector<Change>& changes, xcb_window_t root,
                                xcb_window_t client) {
  std::map<xcb_window_t, Node> tree;
  QList<Shown> seen;
  for (const Change& change : changes) {
    tree[change.window] = change.node;
    if (!tree.count(client)) continue;
    bool viewable = true;
    QPoint at;
    QRect outer;
    xcb_window_t w = client;
    for (int depth = 0; depth < 32 && w != root; ++depth) {
      const auto it = tree.find(w);
      if (it == tree.end() || !it->second.mapped || it->second.parent == XCB_WINDOW_NONE) {
        viewable = false;
        break;
      }
      const Node& n = it->second;
      at += n.rect.topLeft() + QPoint(n.border, n.border);
      if (n.parent == root) {
        outer = QRect(n.rect.topLeft(), n.rect.size() + QSize(2 * n.border, 2 * n.border));
      }
      w = n.parent;
    }
    if (!viewable || w != root) continue;
    const Node& self = tree[client];
    const Shown now{outer, QRect(at, self.rect.size())};
    // Until every window that holds it is large enough (frames are made at 1 x 1 and sized
    // afterwards), the window is not shown whole: such a state is a step of the framing.
    if (!Unclipped(tree, root, client, now.client)) continue;
    if (seen.isEmpty() || !(seen.last() == now)) seen.append(now);
  }
  return seen;
}

QString Describe(const QList<Shown>& list) {
  QStringList out;
  for (const Shown& s : list) {
    out << QStringLiteral("outer %1, client %2").arg(Describe(s.outer), Describe(s.client));
  }
  return out.join(QStringLiteral("; then "));
}

}  // namespace

class FramesTest : public QObject {
  Q_OBJECT

 private slots:
  void firstMapIsFinal_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("scale 1") << QString();
    // A frame's border of one device pixel is half a logical one.
    QTest::newRow("scale 2") << QStringLiteral("2");
  }

  // Under every window manager, at a scale of 1 and of 2: the target window and the results
  // window are mapped at their final place and size, frame included; nothing of either moves or
  // changes size once seen; the results window's frame, as the X server has it, is flush with
  // the screen's top-right corner.
  void firstMapIsFinal() {
    QFETCH(QString, scale);
    TreeLog log;
    QVERIFY2(log.Ok(), "cannot watch the X server");
    GameSession game;
    if (!scale.isEmpty()) game.SetEnvironment(QStringLiteral("QT_SCALE_FACTOR"), scale);
    QVERIFY2(game.Start(), qPrintable(game.Failure()));
    // Settled as the layout tests see it: the results window in its corner, the target centred
    // at its outer size.
    const QRect screen = PrimaryMonitor();
    const bool cornered = PollUntil(
        [&] {
          const QRect r = game.ResultsOuter();
          return r.right() == screen.right() && r.top() == screen.top();
        },
        10000);
    QVERIFY2(cornered, qPrintable(QStringLiteral("results frame %1 on the screen %2")
                                      .arg(Describe(game.ResultsOuter()), Describe(screen))));
    // A while for any late correction to show, which is what this test is after.
    QTest::qWait(1000);
    const std::vector<Change> changes = log.Changes();
    const struct {
      const char* name;
      WindowId id;
    } windows[] = {{"target", game.Target()}, {"results", game.Results()}};
    for (const auto& w : windows) {
      const QList<Shown> seen = ViewableGeometries(changes, log.Root(), w.id);
      const QString report = QStringLiteral("%1 window under %2: %3")
                                 .arg(QLatin1String(w.name), QString::fromLocal8Bit(qgetenv("MELTAR_E2E_WM")),
                                      Describe(seen));
      QVERIFY2(!seen.isEmpty(), qPrintable(report));
      // Placed by Qt before the map, a client area stands on whole logical pixels: below a title
      // bar of odd height the results window is mapped half a pixel low, then moved flush.
      if (!scale.isEmpty() && qgetenv("MELTAR_E2E_WM") == "twm" && w.id == game.Results()) {
        QEXPECT_FAIL("scale 2", "mapped half a logical pixel low under twm, then moved flush",
                     Continue);
      }
      QVERIFY2(seen.size() == 1, qPrintable(report));
      // And what the events say is what the window manager's tools see.
      const QRect client = Inspect(w.id).client;
      QVERIFY2(seen.last().client == client,
               qPrintable(report + QStringLiteral("; xwininfo: ") + Describe(client)));
    }
  }
};

MELTAR_E2E_MAIN(FramesTest)
#include "tst_e2e_frames.moc"
