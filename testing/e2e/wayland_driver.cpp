// SPDX-License-Identifier: GPL-3.0-or-later
// The game's own start-up and target window, driven from inside, for a compositor that gives a
// test no pointer (weston's headless backend). It starts as the game does, then plays one of
// its scripts and prints what it sees, one fact a line; the exit status is the game's.
//
//   meltar_wayland_driver series|play|about|outside [folder for pictures]
//
// series: starts a series, watches the target jump inside the stage, and after some jumps
//         sends the target window a close request as the compositor (or a client-side close
//         box) delivers it.
//         Where the window system obeys moves the window itself jumps: each move is printed with
//         where the X server has the window; once a refused move has made it a stage, the jumps
//         are counted afresh.
// play:   shoots a whole series after some jumps, clicking the target through the window
//         system's input path, prints the results log, says "ended" and waits for a line
//         (or the end) on its standard input before it closes the window.
// about:  opens the about window and sends the target window a close request while it is open.
// outside: says "ready" and then only watches input from outside (a remote desktop's): the
//         pointer coming into the target window, each mouse press on it with its place, and the
//         menus shown and hidden,
//         until a line (or the end) on its standard input closes the window.
// At start, after every move or jump and at the end it says how many results logs are in sight
// (the results windows the X server shows, read on a connection of its own, and the stage's
// panel) and whether one lies over the target.
#include <qpa/qwindowsysteminterface.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QDir>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "forms/form2.h"
#include "forms/form7.h"
#include "forms/placement.h"
#include "platform/qt/display/end_of_run.h"
#include "platform/qt/x11/frame_extents.h"
#include "platform/qt/display/start_up.h"
#include "platform/qt/x11/window_position.h"
#include "testing/form1_probe.h"

namespace {

void Say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QString Point(QPoint p) {
  return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}
QString Size(QSize s) {
  return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}
QString Where(const std::optional<QPoint>& p) {
  return p ? Point(*p) : QStringLiteral("none");
}

// A left click of the window system at `at` in the window's coordinates, handled when the event
// loop next looks, as a real one would be.
void Click(QWindow* window, QPoint at) {
  const QPointF local(at), global(window->mapToGlobal(at));
  QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                           QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                                           QEvent::MouseButtonRelease);
}

// The close request of the window system, as Qt's Wayland client turns the compositor's (or its
// own close box's) request into one: through the same path, modal blocks and all.
void RequestClose(QWidget& window) {
  QWindowSystemInterface::handleCloseEvent(window.windowHandle());
}

// Where the X server has the viewable toplevels (children of the root, or the client windows the
// window managers' frames hold) with the name `title`, in root coordinates, as a client of its
// own sees them. Empty off X11.
QList<QRect> ViewableX11Windows(const QString& title) {
  QList<QRect> found;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return found;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto intern = [c](const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
  };
  const xcb_atom_t netName = intern("_NET_WM_NAME"), utf8 = intern("UTF8_STRING");
  const QByteArray wanted = title.toUtf8();
  std::function<void(xcb_window_t, int)> walk = [&](xcb_window_t w, int depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) return;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (!viewable) continue;
      xcb_get_property_reply_t* name = xcb_get_property_reply(
          c, xcb_get_property(c, 0, kids[i], netName, utf8, 0, 256), nullptr);
      const bool named =
          name && QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                             xcb_get_property_value_length(name)) == wanted;
      std::free(name);
      if (named) {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, kids[i], root, 0, 0), nullptr);
        if (g && at) found << QRect(at->dst_x, at->dst_y, g->width, g->height);
        std::free(g);
        std::free(at);
      } else if (depth == 0) {
        walk(kids[i], 1);  // a frame: its client
      }
    }
    std::free(tree);
  };
  walk(root, 0);
  xcb_disconnect(c);
  return found;
}

class Driver final : public QObject {
 public:
  Driver(Form1Probe& form, QString mode, QString pictures)
      : form_(form), mode_(std::move(mode)), pictures_(std::move(pictures)) {}

  // Waits (bounded) until the window is on the screen and its frame has been fitted: the same
  // size at three looks in a row; and until the results log has found its place: in the stage,
  // or as a window in the screen's top-right corner.
  void WhenSettled() {
    const QSize now = form_.TargetArea()->size();
    const bool exposed = form_.windowHandle() && form_.windowHandle()->isExposed();
    same_ = exposed && now == last_ && ResultsPlaced() ? same_ + 1 : 0;
    last_ = now;
    if (same_ >= 3 || ++looks_ > 250) {
      Begin();
      return;
    }
    QTimer::singleShot(20, this, [this] { WhenSettled(); });
  }

  void Begin() {
    Say(QStringLiteral("platform %1").arg(QGuiApplication::platformName()));
    Say(QStringLiteral("staged %1").arg(form_.Window1().Staged() ? 1 : 0));
    Say(QStringLiteral("margin %1").arg(form_.Window1().Margin()));
    Say(QStringLiteral("stage %1").arg(Size(form_.size())));
    Say(QStringLiteral("target %1 at %2")
            .arg(Size(form_.TargetArea()->size()), Point(form_.TargetArea()->pos())));
    if (platform_qt::ClientOriginOnScreen(&form_))
      Say(QStringLiteral("target id 0x%1").arg(form_.winId(), 0, 16));
    SayPanel();
    SayResultsWindow();
    SayStageOnScreen();
    SayLogsInSight();
    Grab(QStringLiteral("stage-idle.png"));
    if (mode_ == QLatin1String("series") || mode_ == QLatin1String("play")) {
      form_.TargetArea()->installEventFilter(this);
      form_.installEventFilter(this);
      form_.GameLogic().SelectLevel(2);  // the widest jumps, the shortest pauses
      // Blocks until the series ends: the rest happens inside its event pumping.
      form_.findChild<QAction*>(QStringLiteral("mnuGameStart"))->trigger();
      Say(QStringLiteral("series returned"));
      if (mode_ == QLatin1String("play") && !closing_) Ended();
    } else if (mode_ == QLatin1String("outside")) {
      qApp->installEventFilter(this);
      Say(QStringLiteral("ready"));
      CloseOnInput();
    } else {
      QTimer::singleShot(0, this, [this] {
        Say(QStringLiteral("about open %1").arg(form_.About() ? 1 : 0));
        RequestClose(form_);
      });
      form_.OpenAbout();
      Say(QStringLiteral("about returned"));
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (mode_ == QLatin1String("outside")) {
      WatchOutside(watched, e);
      return false;
    }
    if (e->type() != QEvent::Move || closing_) return false;
    if (watched == &form_) {
      // The window itself moved: where Qt and the X server have it.
      if (form_.Window1().Staged()) return false;
      Say(QStringLiteral("moved %1 x11 %2")
              .arg(Point(form_.pos()), Where(platform_qt::ClientOriginOnScreen(&form_))));
      SayLogsInSight();
      Jumped();
      return false;
    }
    Say(QStringLiteral("jump %1 stage at %2 staged %3")
            .arg(Point(form_.TargetArea()->pos()), Point(form_.pos()))
            .arg(form_.Window1().Staged() ? 1 : 0));
    if (!panelSaid_) {
      // Just made a stage by a refused move: the jumps are counted from here.
      SayPanel();
      jumps_ = 0;
    }
    SayLogsInSight();
    Jumped();
    return false;
  }

 private:
  void Jumped() {
    // Grabbed once the move is done and painted, not from inside it.
    if (++jumps_ == 3) {
      QTimer::singleShot(0, this, [this] {
        Say(QStringLiteral("grabbed at %1 size %2")
                .arg(Point(form_.TargetArea()->pos()), Size(form_.TargetArea()->size())));
        Grab(QStringLiteral("stage-jumping.png"));
      });
    }
    if (mode_ == QLatin1String("play") && jumps_ == 8) {
      // Three shots at the face where it stands now, the last one ending the series.
      QTimer::singleShot(0, this, [this] {
        const QPoint face = form_.Image1().mapTo(&form_, form_.Image1().rect().center());
        for (int i = 0; i < 3; ++i) Click(form_.windowHandle(), face + QPoint(6 * i, 3 * i));
      });
    }
    if (mode_ == QLatin1String("series") && jumps_ == 8) {
      closing_ = true;
      Say(QStringLiteral("close requested"));
      RequestClose(form_);
    }
  }

  // The results panel of a stage, once it has one: its place, whether it shows, its log box.
  void SayPanel() {
    const QWidget* panel = form_.ResultsPanel();
    if (!panel) return;
    panelSaid_ = true;
    const QTextEdit* log = form_.ResultsLog();
    Say(QStringLiteral("panel %1 at %2 shown %3")
            .arg(Size(panel->size()), Point(panel->pos()))
            .arg(panel->isHidden() ? 0 : 1));
    Say(QStringLiteral("log box %1 at %2")
            .arg(Size(log->size()), Point(log->mapTo(&form_, QPoint(0, 0)))));
  }

  bool ResultsPlaced() {
    forms::Form2& results = form_.Results();
    if (form_.ResultsPanel() || !results.isVisible()) return true;
    const std::optional<QPoint> client = platform_qt::ClientOriginOnScreen(&results);
    const std::optional<QMargins> frame = platform_qt::FrameMargins(&results);
    if (!client || !frame) return !client;
    const QRect screen = forms::DesignScreen();
    return client->x() + results.width() + frame->right() == screen.x() + screen.width() &&
           client->y() - frame->top() == screen.y();
  }

  // On X11, the target window's outer rectangle as the X server and the frame have it.
  void SayStageOnScreen() {
    const std::optional<QPoint> client = platform_qt::ClientOriginOnScreen(&form_);
    if (!client) return;
    const QMargins frame = platform_qt::FrameMargins(&form_).value_or(QMargins());
    const QRect outer(*client - QPoint(frame.left(), frame.top()), form_.size().grownBy(frame));
    const QRect screen = forms::DesignScreen();
    Say(QStringLiteral("outer %1 at %2 on screen %3 at %4")
            .arg(Size(outer.size()), Point(outer.topLeft()), Size(screen.size()),
                 Point(screen.topLeft())));
    Say(QStringLiteral("client %1 at %2").arg(Size(form_.size()), Point(*client)));
  }

  // How many results logs are in sight, and whether one lies over the target: the results
  // windows the X server shows, and the stage's panel where it shows.
  void SayLogsInSight() {
    const QPoint stageAt =
        platform_qt::ClientOriginOnScreen(&form_).value_or(form_.mapToGlobal(QPoint(0, 0)));
    const QRect target(stageAt + form_.TargetArea()->pos(), form_.TargetArea()->size());
    QList<QRect> logs = ViewableX11Windows(form_.Results().windowTitle());
    const QWidget* panel = form_.ResultsPanel();
    if (panel && !panel->isHidden() && form_.isVisible())
      logs << QRect(stageAt + panel->pos(), panel->size());
    bool over = false;
    for (const QRect& log : logs) over = over || log.intersects(target);
    Say(QStringLiteral("logs %1 over target %2").arg(logs.size()).arg(over ? 1 : 0));
  }

  // The results window of its own on X11: where the X server has it, and the screen.
  void SayResultsWindow() {
    forms::Form2& results = form_.Results();
    if (!results.isWindow()) return;
    const QRect screen = forms::DesignScreen();
    const QMargins frame = platform_qt::FrameMargins(&results).value_or(QMargins());
    Say(QStringLiteral("screen %1 at %2").arg(Size(screen.size()), Point(screen.topLeft())));
    Say(QStringLiteral("results %1 at %2 frame %3,%4,%5,%6 shown %7")
            .arg(Size(results.size()), Where(platform_qt::ClientOriginOnScreen(&results)))
            .arg(frame.left())
            .arg(frame.top())
            .arg(frame.right())
            .arg(frame.bottom())
            .arg(results.isVisible() ? 1 : 0));
    Say(QStringLiteral("results id 0x%1").arg(results.winId(), 0, 16));
  }

  void Ended() {
    SayPanel();
    SayStageOnScreen();
    SayLogsInSight();
    const QStringList log =
        QString::fromStdString(form_.Results().Text()).split(QStringLiteral("\r\n"));
    for (const QString& line : log) Say(QStringLiteral("log: %1").arg(line));
    Say(QStringLiteral("log shown %1")
            .arg(form_.ResultsLog()->toPlainText() == QString(log.join('\n')) ? 1 : 0));
    Grab(QStringLiteral("stage-end.png"));
    Say(QStringLiteral("ended"));
    // The test may look at the screen now.
    CloseOnInput();
  }

  // Any line, or the end of the input, closes the window.
  void CloseOnInput() {
    auto* input = new QSocketNotifier(0, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, [this, input] {
      input->setEnabled(false);
      Say(QStringLiteral("close requested"));
      RequestClose(form_);
    });
  }

  // A press reaches the widget under the pointer, then its parents: said once, in the window's
  // coordinates.
  void WatchOutside(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      const auto* press = static_cast<QMouseEvent*>(e);
      if (widget->window() != &form_ || press->timestamp() == lastPress_) return;
      lastPress_ = press->timestamp();
      Say(QStringLiteral("press %1 at %2")
              .arg(press->button() == Qt::RightButton ? QStringLiteral("right")
                                                      : QStringLiteral("left"),
                   Point(widget->mapTo(&form_, press->position().toPoint()))));
    } else if (e->type() == QEvent::Enter && watched == &form_) {
      Say(QStringLiteral("pointer in"));
    } else if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) &&
               qobject_cast<QMenu*>(watched)) {
      Say(QStringLiteral("menu %1").arg(e->type() == QEvent::Show ? QStringLiteral("shown")
                                                                   : QStringLiteral("hidden")));
    }
  }

  void Grab(const QString& name) {
    if (pictures_.isEmpty()) return;
    form_.grab().save(QDir(pictures_).filePath(name));
  }

  Form1Probe& form_;
  QString mode_;
  QString pictures_;
  int jumps_ = 0;
  int looks_ = 0;
  int same_ = 0;
  QSize last_;
  bool closing_ = false;
  bool panelSaid_ = false;
  quint64 lastPress_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s series|play|about|outside [folder for pictures]\n", argv[0]);
    return 2;
  }
  // Started as the game starts: its names, its start guard, its application and window names.
  platform_qt::NameApplication();
  platform_qt::GameStart start(argc, argv);
  if (!start.App()) return 1;
  Form1Probe form1;
  form1.Load();
  form1.show();
  form1.activateWindow();
  start.Shown();
  Driver driver(form1, QString::fromLocal8Bit(argv[1]),
                argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
  QTimer::singleShot(0, &driver, [&driver] { driver.WhenSettled(); });
  const int status = start.App()->exec();
  Say(QStringLiteral("exit %1").arg(status));
  return platform_qt::EndOfRun(status);
}
