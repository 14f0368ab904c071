// SPDX-License-Identifier: GPL-3.0-or-later
// The window states the game asks for, as the X server carries them: written on a withdrawn
// window's _NET_WM_STATE, asked of the window manager by a message to the root once the window is
// mapped, never both. Run under twm, which knows nothing of these states and so changes neither
// the property nor anything on a message: what the server reports is the game's alone.

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/x11/wm_hints.h"

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name),
                            nullptr),
      &std::free);
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

QString Name(xcb_connection_t* c, xcb_atom_t atom) {
  const Reply<xcb_get_atom_name_reply_t> n(
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
  return n ? QString::fromLatin1(xcb_get_atom_name_name(n.get()),
                                 xcb_get_atom_name_name_length(n.get()))
           : QString();
}

// What the server reported to a connection of the test's own, which watches the root's
// substructure (where state messages go) and the window's properties.
struct Seen {
  std::vector<xcb_client_message_event_t> messages;  // _NET_WM_STATE ones
  int stateWrites = 0;                               // _NET_WM_STATE changes on the window
};

class Watcher {
 public:
  Watcher() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    netWmState_ = Intern(c_, "_NET_WM_STATE");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    Sync(c_);
  }
  ~Watcher() { xcb_disconnect(c_); }

  xcb_connection_t* Connection() const { return c_; }

  void Watch(xcb_window_t window) {
    window_ = window;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
    Sync(c_);
    Take();  // what came before counts for nothing
  }

  // Everything the server did for `game` so far: its requests are taken in by a round trip on
  // its own connection, and the events they made reach this one ahead of a round trip here.
  Seen Take(xcb_connection_t* game = nullptr) {
    if (game) Sync(game);
    Sync(c_);
    Seen seen;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->type == netWmState_ && m->window == window_) seen.messages.push_back(*m);
      } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window == window_ && p->atom == netWmState_) ++seen.stateWrites;
      }
      std::free(e);
    }
    return seen;
  }

  QStringList State() const {
    const Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window_, netWmState_, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    QStringList names;
    if (!r || r->format != 32) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
      names << Name(c_, atoms[i]);
    return names;
  }

 private:
  static void Sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_atom_t netWmState_ = XCB_ATOM_NONE;
};

xcb_connection_t* GameConnection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

class TestWmStates : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(GameConnection(), "not on X11");
    QCOMPARE(qgetenv("MELTAR_E2E_WM"), QByteArray("twm"));
  }

  void rule_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QStringList>("states");
    const QStringList skip{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    const QStringList above{"_NET_WM_STATE_ABOVE"};
    QTest::newRow("out of the task bar, withdrawn") << "SkipTaskbar" << false << skip;
    QTest::newRow("out of the task bar, mapped") << "SkipTaskbar" << true << skip;
    QTest::newRow("above, withdrawn") << "StayAbove" << false << above;
    QTest::newRow("above, mapped") << "StayAbove" << true << above;
  }

  void rule() {
    QFETCH(QString, call);
    QFETCH(bool, mapped);
    QFETCH(QStringList, states);
    Watcher watcher;
    QWidget window;
    window.resize(100, 80);
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (mapped) {
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    watcher.Watch(id);
    const QStringList before = watcher.State();

    if (call == QLatin1String("SkipTaskbar")) {
      platform_qt::SkipTaskbar(&window);
    } else {
      platform_qt::StayAbove(&window);
    }
    const Seen seen = watcher.Take(GameConnection());

    if (!mapped) {
      QCOMPARE(seen.messages.size(), std::size_t{0});
      QCOMPARE(seen.stateWrites, 1);
      QStringList now = watcher.State();
      for (const QString& s : before)
        QVERIFY2(now.contains(s), qPrintable(s));  // added, not replaced
      for (const QString& s : states) QVERIFY2(now.contains(s), qPrintable(now.join(' ')));
      return;
    }
    QCOMPARE(seen.stateWrites, 0);
    QCOMPARE(watcher.State(), before);
    QCOMPARE(seen.messages.size(), std::size_t{1});
    const xcb_client_message_event_t& m = seen.messages.front();
    QCOMPARE(int(m.format), 32);
    QCOMPARE(m.data.data32[0], 1u);  // add
    QStringList asked;
    for (int i = 1; i <= 2; ++i) {
      if (m.data.data32[i] != XCB_ATOM_NONE) asked << Name(watcher.Connection(), m.data.data32[i]);
    }
    QCOMPARE(asked, states);
    QCOMPARE(m.data.data32[3], 1u);  // from an application
  }
};

QTEST_MAIN(TestWmStates)
#include "tst_wm_states.moc"
