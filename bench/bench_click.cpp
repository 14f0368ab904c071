// SPDX-License-Identifier: GPL-3.0-or-later
// From a shot's mouse press to the frame that shows its hole, on the real target window during
// real series (the wobble's pump delivering everything). Presses are sent to Image5 as the window
// system would deliver them to the overlay; the frame counts as shown when the top-level repaint
// in which the new hole widget painted has returned, i.e. Qt has handed the frame to the window
// system. Run on xcb (Xvfb) or offscreen.
//
//   bench_click [series per level, default 4]   (10 shots a series, levels 0, 1, 2 in turn)

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "bench_common.h"
#include "clicker.h"
#include "forms/form2.h"
#include "platform/qt/display/end_of_run.h"
#include "platform/qt/display/start_up.h"
#include "testing/form1_probe.h"

namespace {

using bench::Clock;

// What one shot has seen so far.
struct Shot {
  bool pending = false;     // pressed, frame not yet seen
  QObject* hole = nullptr;  // the hole widget the press made
  Clock::time_point pressed, handled;
  Clock::time_point holePainted;
  bool holeSeen = false;
  double repaintMs = 0;  // every top-level repaint soon after the press
  double frameMs = 0;    // the one that painted the hole
  double latencyMs = -1;
  double areaPx = 0;  // device pixels of the face painted for the press
  int index = 0;
};

class BenchApp final : public QApplication {
 public:
  using QApplication::QApplication;

  std::vector<QObject*> tops;  // the target and results windows, widgets and their QWindows
  QWidget* face = nullptr;     // Image1: under everything, so it is painted wherever anything is
  Shot shot;

  bool notify(QObject* receiver, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (shot.pending && receiver == face && type == QEvent::Paint &&
        Clock::now() - shot.pressed < std::chrono::milliseconds(20)) {
      const qreal dpr = face->devicePixelRatioF();
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) {
        shot.areaPx += r.width() * r.height() * dpr * dpr;
      }
    }
    if (shot.pending && receiver == shot.hole && type == QEvent::Paint && !shot.holeSeen) {
      shot.holeSeen = true;
      shot.holePainted = Clock::now();
    }
    const bool repaint =
        (type == QEvent::UpdateRequest || type == QEvent::Expose || type == QEvent::Paint) &&
        std::find(tops.begin(), tops.end(), receiver) != tops.end();
    // Only the outermost repaint of a window counts; its own paint event lies inside it.
    if (!repaint || depth_ > 0) return QApplication::notify(receiver, e);
    ++depth_;
    const auto t0 = Clock::now();
    const bool result = QApplication::notify(receiver, e);
    const auto t1 = Clock::now();
    --depth_;
    // Repaints that start within 20 ms of the press are the press's; later ones belong to the
    // wobble's next jump.
    if (shot.pending && t0 >= shot.handled && t0 - shot.pressed < std::chrono::milliseconds(20)) {
      shot.repaintMs += bench::Ms(t1 - t0);
      if (shot.holeSeen && shot.latencyMs < 0 && shot.holePainted >= t0) {
        shot.latencyMs = bench::Ms(t1 - shot.pressed);
        shot.frameMs = bench::Ms(t1 - t0);
      }
    }
    return result;
  }

 private:
  int depth_ = 0;
};

struct Sample {
  int level, index;  // index: the shot's number in its series, 1 to 10
  double handlerMs, frameMs, repaintMs, latencyMs, areaPx;
};

}  // namespace

int main(int argc, char** argv) {
  const int seriesPerLevel = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  // Started as the game starts, in an application that times every repaint.
  platform_qt::NameApplication();
  platform_qt::GameStart start(argc, argv, &platform_qt::MakeApp<BenchApp>);
  if (!start.App()) return 1;
  auto& app = static_cast<BenchApp&>(*start.App());
  std::printf("bench_click on %s, %d series of 10 shots per level\n",
              qPrintable(QGuiApplication::platformName()), seriesPerLevel);

  Form1Probe form;
  form.Load();
  form.show();
  form.activateWindow();
  start.Shown();
  {
    QElapsedTimer t;
    t.start();
    while ((!form.windowHandle() || !form.windowHandle()->isExposed()) && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  app.tops = {&form, form.windowHandle(), &form.Results(), form.Results().windowHandle()};
  app.face = &form.Image1();

  game::Game& g = form.GameLogic();
  QWidget& overlay = form.Image5();
  std::mt19937 rng(12345);
  std::vector<Sample> samples;
  int level = 0, missed = 0;

  auto finish = [&] {
    Shot& s = app.shot;
    if (!s.pending) return;
    if (s.latencyMs < 0) {
      ++missed;
    } else {
      samples.push_back({level, s.index, bench::Ms(s.handled - s.pressed), s.frameMs, s.repaintMs,
                         s.latencyMs, s.areaPx});
    }
    s = Shot{};
  };

  // One press every 50 ms while a series runs, each once the last one's frame is out.
  bench::Clicker::Steps steps;
  steps.settle = [&] {
    Shot& s = app.shot;
    if (s.pending) {
      if (s.latencyMs < 0 && bench::SecondsSince(s.pressed) < 1.0) return false;
      finish();
    }
    return true;
  };
  steps.aim = [&](QPointF centre) {
    // Anywhere on the face, the edge included.
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(0, 1);
    const double a = angle(rng), r = std::sqrt(radius(rng)) * overlay.width() / 2.0;
    return QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
  };
  steps.pressing = [&] {
    app.shot.pending = true;
    app.shot.pressed = Clock::now();
  };
  steps.pressed = [&](bool shot) {
    Shot& s = app.shot;
    s.handled = Clock::now();
    if (!shot) {  // not counted as a shot: nothing to wait for
      s = Shot{};
      return;
    }
    s.hole = &form.Image4().Element(g.State().ShotCount);
    s.index = g.State().ShotCount;
  };
  bench::Clicker clicker(g, overlay, 50, std::move(steps));

  // A press handled in the last pass of the series' last pause has its frame painted by the
  // application's loop once the series has returned, as in the game.
  auto awaitFrame = [&] {
    QElapsedTimer t;
    t.start();
    while (app.shot.pending && app.shot.latencyMs < 0 && t.elapsed() < 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    finish();
  };
  QTimer::singleShot(0, [&] {
    clicker.Start();
    for (int i = 0; i < 3 * seriesPerLevel; ++i) {
      level = i % 3;
      g.SelectLevel(static_cast<std::int16_t>(level));
      g.SelectSeries(2);
      g.StartShooting();  // returns once the series' ten shots are in and the wobble has ended
      awaitFrame();
    }
    clicker.Stop();
    QCoreApplication::exit(0);  // quit() would first ask the visible results window to close
  });
  QApplication::exec();

  std::vector<double> handler, frame, repaint, latency, own, area;
  for (const Sample& s : samples) {
    area.push_back(s.areaPx);
    handler.push_back(s.handlerMs);
    frame.push_back(s.frameMs);
    repaint.push_back(s.repaintMs);
    latency.push_back(s.latencyMs);
    own.push_back(s.handlerMs + s.repaintMs);
  }
  std::printf("\n%zu shots measured, %d without a frame within 1 s\n", samples.size(), missed);
  bench::PrintSummary("press -> hole's frame handed to the window system",
                      bench::Summarize(latency), "ms");
  bench::PrintSummary("press handler (TargetMouseDown and overlay)", bench::Summarize(handler),
                      "ms");
  bench::PrintSummary("the repaint that painted the hole", bench::Summarize(frame), "ms");
  bench::PrintSummary("all window repaints within 20 ms of the press", bench::Summarize(repaint),
                      "ms");
  bench::PrintSummary("own work: handler + those repaints", bench::Summarize(own), "ms");
  bench::PrintSummary("face painted for a press", bench::Summarize(area), "px");
  for (int lv = 0; lv < 3; ++lv) {
    std::vector<double> l, o;
    for (const Sample& s : samples) {
      if (s.level != lv) continue;
      l.push_back(s.latencyMs);
      o.push_back(s.handlerMs + s.repaintMs);
    }
    std::printf("  level %d: latency mean %.3f max %.3f ms; own work mean %.3f max %.3f ms\n", lv,
                bench::Summarize(l).mean, bench::Summarize(l).max, bench::Summarize(o).mean,
                bench::Summarize(o).max);
  }

  std::printf("  by shot number, press handler mean:");
  for (int k = 1; k <= 10; ++k) {
    std::vector<double> v;
    for (const Sample& s : samples) {
      if (s.index == k) v.push_back(s.handlerMs);
    }
    std::printf(" %d:%.3f", k, bench::Summarize(v).mean);
  }
  std::printf(" ms\n");

  // The results log is rewritten whole on every shot; this is that rewrite alone, with the full
  // log of a finished series.
  std::vector<double> setText;
  const std::string log = form.Results().Text();
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    form.Results().SetText(log);
    setText.push_back(bench::Ms(Clock::now() - t0));
  }
  const bench::Summary st = bench::Summarize(setText);
  bench::PrintSummary("Form2::SetText, full log of a series", st, "ms");

  const bench::Summary lat = bench::Summarize(latency), ow = bench::Summarize(own),
                       h = bench::Summarize(handler), f = bench::Summarize(frame);
  // On xcb, MELTAR_BENCH_TRANSPORT names how the pixels go to the server (scripts/bench.sh
  // measures both ways).
  std::string platform = QGuiApplication::platformName().toStdString();
  if (const QByteArray t = qgetenv("MELTAR_BENCH_TRANSPORT"); platform == "xcb" && !t.isEmpty()) {
    platform += ", " + t.toStdString();
  }
  bench::Row(
      "Click to hole painted, " + platform + ", mean / p99 / max of " + std::to_string(lat.count),
      bench::Fmt("%.3f", lat.mean) + " / " + bench::Fmt("%.3f", lat.p99) + " / " +
          bench::Fmt("%.3f ms", lat.max),
      "p99 < 2, max < 16.7 ms",
      std::string(bench::YesNo(lat.count && lat.p99 < 2.0)) + "/" +
          bench::YesNo(lat.count && missed == 0 && lat.max < 16.7));
  bench::Row("Own work per click (handler + repaints), " + platform + ", mean / p99 / max",
             bench::Fmt("%.3f", ow.mean) + " / " + bench::Fmt("%.3f", ow.p99) + " / " +
                 bench::Fmt("%.3f ms", ow.max),
             "p99 < 1.6, max < 2 ms",
             std::string(bench::YesNo(ow.count && ow.p99 < 1.6)) + "/" +
                 bench::YesNo(ow.count && ow.max < 2.0));
  // The face lies under everything on the target, so what of it is painted is what is repainted.
  const bench::Summary ar = bench::Summarize(area);
  const double facePx = form.Image1().width() * form.Image1().height() *
                        form.Image1().devicePixelRatioF() * form.Image1().devicePixelRatioF();
  bench::Info("  target repainted per shot, device pixels, mean / max (of the face's " +
                  bench::Fmt("%.0f)", facePx),
              bench::Fmt("%.0f", ar.mean) + " / " + bench::Fmt("%.0f", ar.max) + " (" +
                  bench::Fmt("%.1f", 100 * ar.mean / facePx) + " / " +
                  bench::Fmt("%.1f %%)", 100 * ar.max / facePx));
  bench::Info("  of which TargetMouseDown (press handler), mean / max",
              bench::Fmt("%.3f", h.mean) + " / " + bench::Fmt("%.3f ms", h.max));
  bench::Info("  of which the repaint with the hole, mean / max",
              bench::Fmt("%.3f", f.mean) + " / " + bench::Fmt("%.3f ms", f.max));
  bench::Info("  Form2::SetText of a finished series' log (once per shot), mean / max",
              bench::Fmt("%.3f", st.mean) + " / " + bench::Fmt("%.3f ms", st.max));
  return platform_qt::EndOfRun(0);
}
