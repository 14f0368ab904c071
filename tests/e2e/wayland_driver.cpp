// The game's own start-up and target window, driven from inside, for a compositor that gives a
// test no pointer (weston's headless backend). It starts as the game does, then plays one of
// its scripts and prints what it sees, one fact a line; the exit status is the game's.
//
//   meltar_wayland_driver series|about [folder for pictures]
//
// series: starts a series, watches the target jump inside the stage, and after some jumps
//         sends the target window a close request as the compositor (or a client-side close
//         box) delivers it.
//         Where the window system obeys moves the window itself jumps, and nothing is printed
//         until a refused move has made it a stage.
// about:  opens the about window and sends the target window a close request while it is open.
#include <qpa/qwindowsysteminterface.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "forms/form1.h"
#include "forms/form7.h"
#include "platform/qt/platform_choice.h"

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

// The close request of the window system, as Qt's Wayland client turns the compositor's (or its
// own close box's) request into one: through the same path, modal blocks and all.
void RequestClose(QWidget& window) {
  QWindowSystemInterface::handleCloseEvent(window.windowHandle());
}

class Driver final : public QObject {
 public:
  Driver(forms::Form1& form, QString mode, QString pictures)
      : form_(form), mode_(std::move(mode)), pictures_(std::move(pictures)) {}

  // Waits (bounded) until the window is on the screen and its frame has been fitted: the same
  // size at three looks in a row.
  void WhenSettled() {
    const QSize now = form_.TargetArea()->size();
    const bool exposed = form_.windowHandle() && form_.windowHandle()->isExposed();
    same_ = exposed && now == last_ ? same_ + 1 : 0;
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
    Say(QStringLiteral("margin %1").arg(forms::Form1::StageMargin()));
    Say(QStringLiteral("stage %1").arg(Size(form_.size())));
    Say(QStringLiteral("target %1 at %2")
            .arg(Size(form_.TargetArea()->size()), Point(form_.TargetArea()->pos())));
    Grab(QStringLiteral("stage-idle.png"));
    if (mode_ == QLatin1String("series")) {
      form_.TargetArea()->installEventFilter(this);
      form_.GameLogic().SelectLevel(2);  // the widest jumps, the shortest pauses
      // Blocks until the series ends: the rest happens inside its event pumping.
      form_.findChild<QAction*>(QStringLiteral("mnuGameStart"))->trigger();
      Say(QStringLiteral("series returned"));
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
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move && !closing_) {
      Say(QStringLiteral("jump %1 stage at %2 staged %3")
              .arg(Point(form_.TargetArea()->pos()), Point(form_.pos()))
              .arg(form_.Window1().Staged() ? 1 : 0));
      // Grabbed once the move is done and painted, not from inside it.
      if (++jumps_ == 3) {
        QTimer::singleShot(0, this, [this] {
          Say(QStringLiteral("grabbed at %1 size %2")
                  .arg(Point(form_.TargetArea()->pos()), Size(form_.TargetArea()->size())));
          Grab(QStringLiteral("stage-jumping.png"));
        });
      }
      if (jumps_ == 8) {
        closing_ = true;
        Say(QStringLiteral("close requested"));
        RequestClose(form_);
      }
    }
    return false;
  }

 private:
  void Grab(const QString& name) {
    if (pictures_.isEmpty()) return;
    form_.grab().save(QDir(pictures_).filePath(name));
  }

  forms::Form1& form_;
  QString mode_;
  QString pictures_;
  int jumps_ = 0;
  int looks_ = 0;
  int same_ = 0;
  QSize last_;
  bool closing_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s series|about [folder for pictures]\n", argv[0]);
    return 2;
  }
  if (!platform_qt::ChoosePlatform(argc, argv)) return 1;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  forms::Form1 form1;
  form1.Load();
  form1.show();
  form1.activateWindow();
  Driver driver(form1, QString::fromLocal8Bit(argv[1]),
                argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
  QTimer::singleShot(0, &driver, [&driver] { driver.WhenSettled(); });
  const int status = app.exec();
  Say(QStringLiteral("exit %1").arg(status));
  return platform_qt::EndOfRun(status);
}
