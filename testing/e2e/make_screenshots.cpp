// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the screenshots of the software centre's metadata from the real game, driven as a player
// would: the target with its menu open, then a finished series of five shots. Run on a private X
// server by scripts/screenshots.sh.
//
//   meltar_screenshots <meltar executable> <output dir>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

#include "desktop.h"
#include "game_session.h"

namespace {

using namespace e2e;

int Fail(const char* what) {
  std::fprintf(stderr, "meltar_screenshots: %s\n", what);
  return 1;
}

// The part of the screen the windows cover, with a margin, widened to 16:9 where the screen
// allows: what a software centre shows best.
QRect Framing(QRect windows, QSize screen) {
  const QRect all(QPoint(0, 0), screen);
  QRect r = windows.marginsAdded(QMargins(24, 24, 24, 24));
  const int width = r.height() * 16 / 9, height = r.width() * 9 / 16;
  if (r.width() < width) {
    r.adjust(-(width - r.width()) / 2, 0, (width - r.width() + 1) / 2, 0);
  } else {
    r.setHeight(height);
  }
  if (r.right() > all.right()) r.translate(all.right() - r.right(), 0);
  if (r.bottom() > all.bottom()) r.translate(0, all.bottom() - r.bottom());
  if (r.left() < 0) r.translate(-r.left(), 0);
  if (r.top() < 0) r.translate(0, -r.top());
  return r & all;
}

bool Save(const QRect& windows, const QString& file) {
  // Give the last repaint a moment to reach the screen.
  QThread::msleep(300);
  const QImage screen = Screenshot();
  if (screen.isNull()) return false;
  const QImage picture = screen.copy(Framing(windows, screen.size()));
  if (!picture.save(file, "PNG")) return false;
  std::printf("%s: %d x %d\n", qPrintable(file), picture.width(), picture.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <meltar executable> <output dir>\n", argv[0]);
    return 2;
  }
  SetGameExecutable(QString::fromLocal8Bit(argv[1]));
  const QDir out(QString::fromLocal8Bit(argv[2]));
  if (!out.mkpath(QStringLiteral("."))) return Fail("cannot make the output folder");

  GameSession game;
  if (!game.Start()) return Fail(qPrintable(game.Failure()));
  const QPoint home = game.TargetPos();
  const QPoint centre = game.ClientCentre(home);
  // The results window places itself once it is framed.
  PollUntil([&] { return game.ResultsOuter().top() == 0; }, 10000);

  // 1: the menu, opened a little left of and above the centre so that it lies over the face.
  if (!game.OpenMenu(centre - QPoint(120, 150))) return Fail("the menu did not open");
  QRect covered = game.TargetOuter() | game.ResultsOuter();
  for (WindowId popup : game.Popups()) covered |= Inspect(popup).client;
  if (!Save(covered, out.filePath(QStringLiteral("1-menu.png")))) return Fail("screenshot 1");
  if (!game.MenuKeys({QStringLiteral("Escape")})) return Fail("the menu did not close");

  // 2: a series of five shots, spread about the middle, and its log.
  if (!game.Choose(centre, menu::Series(1))) return Fail("no series of five");
  if (!game.StartSeries(centre, home)) return Fail("the series did not start");
  const QPoint aims[] = {{-8, 6}, {30, -22}, {-45, -40}, {12, 60}, {70, 25}};
  for (const QPoint& aim : aims) {
    if (!PressAt(game.ClientCentre(game.TargetPos()) + aim)) return Fail("a shot was not made");
    QThread::msleep(150);
  }
  if (!game.WaitTargetAt(home)) return Fail("the series did not end");
  if (!Save(game.TargetOuter() | game.ResultsOuter(),
            out.filePath(QStringLiteral("2-series.png")))) {
    return Fail("screenshot 2");
  }
  if (!game.ExitThroughMenu(centre)) return Fail(qPrintable(game.Failure()));
  return 0;
}
