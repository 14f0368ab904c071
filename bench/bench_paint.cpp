// SPDX-License-Identifier: GPL-3.0-or-later
// Painting the target face with ten holes on it, at the window's 409 px and at 2160 px square.
//
// What a game repaints: a shot on a shown target of nine holes, made as the game makes it (a hole
// control loaded from those made ahead, made visible, brought to the front, the overlay brought
// back over it), painted through Qt's own repaint of the window: cold with the face's kept pixels
// dropped, warm with them kept. And the first repaint after a level change, which paints the
// whole target. Run on xcb, each repaint is timed until the X server has its pixels (one round
// trip after Qt's flush), so that the transport to the server counts: shared memory, or the
// socket with QT_XCB_NO_MITSHM=1 (MELTAR_BENCH_TRANSPORT names it in the figures).
//
// The whole target painted at once, as an expose does:
// Through the game's picture widgets (face, ten holes, the overlay above them, rendered into an
// opaque image as the window's backing store is): cold with the pictures' kept pixels dropped,
// warm with them kept. And the pictures painted into an image without widgets, the face through
// its kept pixels, missed and kept, and ten DrawHole.
// Raster painting is the same on every platform plugin, so this runs offscreen.
//
//   bench_paint [iterations, default 300]      (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bench_common.h"
#include "forms/control_pictures.h"
#include "pictures/pictures.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/screen_twips.h"

namespace {

using bench::Clock;

// The hole template's design size in twips, and the level-0 hole scale.
constexpr double kHoleTwipsW = 1530, kHoleTwipsH = 1425, kHoleScale = 0.6;
constexpr int kWindowSide = 409;
constexpr int kHoles = 10;

// Ten holes spread over the face, the same ones at every size, in pixels.
std::vector<QRectF> HoleRects(int side) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(0.15, 0.85);
  const double k = static_cast<double>(side) / kWindowSide;
  const double w = platform_qt::ToPixels(kHoleTwipsW * kHoleScale) * k;
  const double h = platform_qt::ToPixels(kHoleTwipsH * kHoleScale) * k;
  std::vector<QRectF> rects;
  for (int i = 0; i < kHoles; ++i) {
    const double x = u(rng) * side, y = u(rng) * side;
    rects.emplace_back(std::round(x - w / 2), std::round(y - h / 2), std::round(w), std::round(h));
  }
  return rects;
}

double Time(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return bench::Ms(Clock::now() - t0);
}

struct Target {
  explicit Target(int side) : side(side) {
    container.setFixedSize(side, side);
    face = new platform_qt::PictureWidget(&container, "Image1");
    face->Place(0, 0, platform_qt::ToTwips(side), platform_qt::ToTwips(side));
    face->SetPicture(faces[0]);
    for (const QRectF& r : HoleRects(side)) {
      auto* hole = new platform_qt::PictureWidget(&container, "Image4");
      hole->Place(platform_qt::ToTwips(r.x()), platform_qt::ToTwips(r.y()),
                  platform_qt::ToTwips(r.width()), platform_qt::ToTwips(r.height()));
      hole->SetPicture(hole_picture);
      holes.push_back(hole);
    }
    overlay = new platform_qt::PictureWidget(&container, "Image5");
    overlay->Place(0, 0, platform_qt::ToTwips(side), platform_qt::ToTwips(side));
    image.fill(Qt::white);
  }
  void Render() { container.render(&image); }
  // Drops the pictures' kept pixels: a different face each time, and a new hole picture.
  void Drop(int i) {
    face->SetPicture(faces[i % 3]);
    hole_picture = forms::HolePicture();
    for (auto* hole : holes) hole->SetPicture(hole_picture);
  }

  int side;
  std::shared_ptr<platform_qt::QtPicture> faces[3] = {forms::FacePicture(0), forms::FacePicture(1),
                                                      forms::FacePicture(2)};
  std::shared_ptr<platform_qt::QtPicture> hole_picture = forms::HolePicture();
  QWidget container;
  platform_qt::PictureWidget* face = nullptr;
  platform_qt::PictureWidget* overlay = nullptr;
  std::vector<platform_qt::PictureWidget*> holes;
  QImage image{side, side, QImage::Format_RGB32};
};

// Paint areas that reach a widget, in device pixels.
struct AreaSpy : QObject {
  double px = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      const qreal dpr = static_cast<QWidget*>(o)->devicePixelRatioF();
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
        px += r.width() * r.height() * dpr * dpr;
    }
    return false;
  }
};

// Until the X server has handled everything sent so far; nothing off X11.
void SyncWithServer() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The target shown as a window, repainted by Qt as the game's target is.
struct ShownTarget {
  explicit ShownTarget(int side) : side(side), holes(&window, QStringLiteral("Image4"), kHoles) {
    window.setWindowTitle(QStringLiteral("bench paint target"));
    window.setFixedSize(side, side);
    face = new platform_qt::PictureWidget(&window, "Image1");
    face->Place(0, 0, platform_qt::ToTwips(side), platform_qt::ToTwips(side));
    face->SetPicture(faces[0]);
    holes.Load(0);
    holes.Element(0).Place(0, 0, kHoleTwipsW, kHoleTwipsH);
    holes.Element(0).SetVisible(false);
    const std::vector<QRectF> rects = HoleRects(side);
    for (int i = 0; i + 1 < kHoles; ++i) AddHole(rects[static_cast<std::size_t>(i)]);
    overlay = new platform_qt::PictureWidget(&window, "Image5");
    overlay->Place(0, 0, platform_qt::ToTwips(side), platform_qt::ToTwips(side));
    overlay->BringToFront();
    face->installEventFilter(&area);
    window.show();
    QElapsedTimer t;
    t.start();
    while (!window.windowHandle()->isExposed() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Repaint();
  }
  platform_qt::PictureWidget* AddHole(const QRectF& r) {
    const int index = holes.Count();
    holes.Load(index);
    platform_qt::PictureWidget* hole = &holes.Element(index);
    hole->SetPicture(hole_picture);
    hole->Place(platform_qt::ToTwips(r.x()), platform_qt::ToTwips(r.y()),
                platform_qt::ToTwips(r.width()), platform_qt::ToTwips(r.height()));
    hole->SetVisible(true);
    hole->BringToFront();
    if (overlay) overlay->BringToFront();
    return hole;
  }
  void RemoveLastHole() { holes.Unload(holes.Count() - 1); }
  // Qt's repaint of whatever has been marked since the last one, until the server has it.
  void Repaint() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    SyncWithServer();
  }

  int side;
  std::shared_ptr<platform_qt::QtPicture> faces[3] = {forms::FacePicture(0), forms::FacePicture(1),
                                                      forms::FacePicture(2)};
  std::shared_ptr<platform_qt::QtPicture> hole_picture = forms::HolePicture();
  QWidget window;
  platform_qt::PictureWidget* face = nullptr;
  platform_qt::PictureArray holes;
  platform_qt::PictureWidget* overlay = nullptr;
  AreaSpy area;

  // The face kept is another one's: the next face painted starts from nothing. (Below the
  // size worth keeping nothing is kept.)
  void DropFacePixels() {
    QImage scrap(1, 1, QImage::Format_RGB32);
    QPainter p(&scrap);
    p.setClipRect(0, 0, 1, 1);
    faces[1]->Paint(p, QRectF(0, 0, side, side));
  }
};

// The platform, and on xcb the transport of the pixels to the server, for the figures' names.
std::string Where() {
  const QString platform = QGuiApplication::platformName();
  const QByteArray transport = qgetenv("MELTAR_BENCH_TRANSPORT");
  if (platform == QLatin1String("xcb") && !transport.isEmpty()) {
    return "xcb, " + transport.toStdString();
  }
  return platform.toStdString();
}

void ShotRepaints(int side, int iterations) {
  const double goal = side == kWindowSide ? 1.0 : 4.0;
  const std::string px = std::to_string(side) + " px, " + Where();
  ShownTarget target(side);
  std::mt19937 rng(7);
  const double k = static_cast<double>(side) / kWindowSide;
  const double w = std::round(platform_qt::ToPixels(kHoleTwipsW * kHoleScale) * k),
               h = std::round(platform_qt::ToPixels(kHoleTwipsH * kHoleScale) * k);
  std::uniform_real_distribution<double> u(0.1, 0.9);
  std::vector<double> cold, warm, area;
  for (int i = 0; i < 2 * iterations; ++i) {
    const bool is_cold = i % 2 == 0;
    if (is_cold) {
      target.DropFacePixels();
    } else {
      target.face->update();  // the whole face kept again, outside the timing
      target.Repaint();
    }
    const QRectF r(std::round(u(rng) * side - w / 2), std::round(u(rng) * side - h / 2), w, h);
    target.area.px = 0;
    const auto t0 = Clock::now();
    target.AddHole(r);
    target.Repaint();
    (is_cold ? cold : warm).push_back(bench::Ms(Clock::now() - t0));
    area.push_back(target.area.px);
    target.RemoveLastHole();  // back to nine holes, outside the timing
    target.Repaint();
  }
  // The first repaint after a level change: a new face over the whole target.
  std::vector<double> level_change;
  for (int i = 0; i < std::max(10, iterations / 10); ++i) {
    target.face->SetPicture(target.faces[(i + 1) % 3]);
    const auto t0 = Clock::now();
    target.Repaint();
    level_change.push_back(bench::Ms(Clock::now() - t0));
  }
  const bench::Summary c = bench::Summarize(cold), wa = bench::Summarize(warm),
                       a = bench::Summarize(area), l = bench::Summarize(level_change);
  std::printf("\n[%s] a shot on a shown target of nine holes, Qt's repaint of the window\n",
              px.c_str());
  bench::PrintSummary("shot, face pixels dropped (cold)", c, "ms");
  bench::PrintSummary("shot, face pixels kept (warm)", wa, "ms");
  bench::PrintSummary("device pixels of the face painted per shot", a, "px");
  bench::PrintSummary("first repaint after a level change", l, "ms");
  auto judged = [&](const std::string& what, const bench::Summary& s) {
    bench::Row("Paint a shot, " + px + ", " + what + ", mean / max",
               bench::Fmt("%.3f", s.mean) + " / " + bench::Fmt("%.3f ms", s.max),
               bench::Fmt("< %g", goal) + bench::Fmt(", max < %g ms", 2 * goal),
               std::string(bench::YesNo(s.count && s.mean < goal)) + "/" +
                   bench::YesNo(s.count && s.max < 2 * goal));
  };
  judged("cold", c);
  judged("warm", wa);
  bench::Info("  device pixels painted per shot, mean / max (of " +
                  bench::Fmt("%.0f)", static_cast<double>(side) * side),
              bench::Fmt("%.0f", a.mean) + " / " + bench::Fmt("%.0f", a.max));
  bench::Info("First repaint after a level change, " + px + ", whole target, mean / max",
              bench::Fmt("%.3f", l.mean) + " / " + bench::Fmt("%.3f ms", l.max));
}

void DrawDirect(QImage& image, const platform_qt::QtPicture& face,
                const std::vector<QRectF>& holes) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  face.Paint(p, QRectF(0, 0, image.width(), image.height()));
  for (const QRectF& r : holes) pictures::DrawHole(p, r);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  QApplication app(argc, argv);
  std::printf("bench_paint on %s, %d iterations each, logical DPI %.0f\n",
              qPrintable(QGuiApplication::platformName()), iterations, platform_qt::LogicalDpi());

  {
    // The very first face of the process also builds the digits' outlines from the font.
    QImage first(kWindowSide, kWindowSide, QImage::Format_RGB32);
    const double ms =
        Time([&] { DrawDirect(first, *forms::FacePicture(0), HoleRects(kWindowSide)); });
    std::printf("  first face + 10 holes of the process, 409 px: %.3f ms\n", ms);
    bench::Info("First face + 10 holes of the process (outlines built), 409 px",
                bench::Fmt("%.3f ms", ms));
  }

  for (int side : {kWindowSide, 2160}) ShotRepaints(side, iterations);

  for (int side : {kWindowSide, 2160}) {
    const std::string px = std::to_string(side) + " px";
    Target target(side);
    std::vector<double> cold, warm;
    for (int i = 0; i < iterations; ++i) {
      target.Drop(i + 1);
      cold.push_back(Time([&] { target.Render(); }));
    }
    target.Render();  // keeps the pictures' pixels
    for (int i = 0; i < iterations; ++i) warm.push_back(Time([&] { target.Render(); }));

    const std::vector<QRectF> holes = HoleRects(side);
    QImage image(side, side, QImage::Format_RGB32);
    std::vector<double> direct_cold, direct_warm;
    for (int i = 0; i < iterations; ++i) {
      direct_cold.push_back(Time([&] { DrawDirect(image, *target.faces[(i + 1) % 3], holes); }));
    }
    DrawDirect(image, *target.faces[0], holes);
    for (int i = 0; i < iterations; ++i) {
      direct_warm.push_back(Time([&] { DrawDirect(image, *target.faces[0], holes); }));
    }

    // Where the time goes: the pieces on their own.
    std::vector<double> face_miss, face_hit, holes_only, blit_argb, blit_rgb;
    for (int i = 0; i < iterations; ++i) {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF all(0, 0, side, side);
      face_miss.push_back(Time([&] { target.faces[(i + 1) % 3]->Paint(p, all); }));
    }
    {
      QPainter p(&image);
      target.faces[0]->Paint(p, QRectF(0, 0, side, side));
    }
    for (int i = 0; i < iterations; ++i) {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      face_hit.push_back(Time([&] { target.faces[0]->Paint(p, QRectF(0, 0, side, side)); }));
      holes_only.push_back(Time([&] {
        for (const QRectF& r : holes) pictures::DrawHole(p, r);
      }));
    }
    // The face's pixels held with alpha (a pixmap cleared to transparent) against the same
    // pixels held opaque, as the face keeps them.
    QPixmap with_alpha(side, side), opaque(side, side);
    with_alpha.fill(Qt::transparent);
    opaque.fill(Qt::white);
    {
      QPainter a(&with_alpha), o(&opaque);
      pictures::DrawFace(a, QRectF(0, 0, side, side), 0);
      pictures::DrawFace(o, QRectF(0, 0, side, side), 0);
    }
    for (int i = 0; i < iterations; ++i) {
      QPainter p(&image);
      blit_argb.push_back(Time([&] { p.drawPixmap(0, 0, with_alpha); }));
      blit_rgb.push_back(Time([&] { p.drawPixmap(0, 0, opaque); }));
    }
    std::printf("\n[%s] pieces: pixmap formats with alpha %d, opaque %d\n", px.c_str(),
                int(with_alpha.toImage().format()), int(opaque.toImage().format()));
    bench::PrintSummary("face alone, kept pixels missed", bench::Summarize(face_miss), "ms");
    bench::PrintSummary("face alone, kept pixels", bench::Summarize(face_hit), "ms");
    bench::PrintSummary("10 x DrawHole alone", bench::Summarize(holes_only), "ms");
    bench::PrintSummary("blit of the face pixmap with alpha", bench::Summarize(blit_argb), "ms");
    bench::PrintSummary("blit of the face pixmap, opaque", bench::Summarize(blit_rgb), "ms");

    const bench::Summary c = bench::Summarize(cold), w = bench::Summarize(warm),
                         dc = bench::Summarize(direct_cold), dw = bench::Summarize(direct_warm);
    std::printf("\n[%s] face + %d holes\n", px.c_str(), kHoles);
    bench::PrintSummary("widgets, cold (kept pixels dropped)", c, "ms");
    bench::PrintSummary("widgets, warm (kept pixels)", w, "ms");
    bench::PrintSummary("face + 10 DrawHole, face pixels missed", dc, "ms");
    bench::PrintSummary("face + 10 DrawHole, face pixels kept", dw, "ms");
    // The whole window's area, as an expose repaints it: reported beside the shots.
    auto info = [&](const std::string& what, const bench::Summary& s) {
      bench::Info("Whole target, face + 10 holes, " + px + ", " + what + ", mean / max",
                  bench::Fmt("%.3f", s.mean) + " / " + bench::Fmt("%.3f ms", s.max));
    };
    info("widgets cold", c);
    info("widgets warm", w);
    info("face + DrawHole, face pixels dropped", dc);
    info("face + DrawHole, face pixels kept", dw);
  }
  return 0;
}
