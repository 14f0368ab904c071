// Painting the target face with ten holes on it, at the window's 409 px and at 2160 px square.
//
// Through the game's picture widgets (face, ten holes, the overlay above them, rendered into an
// opaque image as the window's backing store is): cold with every widget's cached rendering
// dropped and the face's own pixel cache missed, warm with all of them kept. And the bare
// drawing calls, DrawFace and ten DrawHole into an image, with and without the face cache.
// Raster painting is the same on every platform plugin, so this runs offscreen.
//
//   bench_paint [iterations, default 300]

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "assets/pictures.h"
#include "forms/control_pictures.h"
#include "bench_common.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/twips.h"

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
  // Drops every widget's cached rendering; a different face each time so that the face's own
  // pixel cache misses too.
  void Drop(int i) {
    face->SetPicture(faces[i % 3]);
    for (auto* hole : holes) hole->SetPicture(hole_picture);
  }

  int side;
  std::shared_ptr<platform_qt::QtPicture> faces[3] = {forms::FacePicture(0), forms::FacePicture(1), forms::FacePicture(2)};
  std::shared_ptr<platform_qt::QtPicture> hole_picture = forms::HolePicture();
  QWidget container;
  platform_qt::PictureWidget* face = nullptr;
  platform_qt::PictureWidget* overlay = nullptr;
  std::vector<platform_qt::PictureWidget*> holes;
  QImage image{side, side, QImage::Format_RGB32};
};

void DrawDirect(QImage& image, int level, const std::vector<QRectF>& holes) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  assets::DrawFace(p, QRectF(0, 0, image.width(), image.height()), level);
  for (const QRectF& r : holes) assets::DrawHole(p, r);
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
    const double ms = Time([&] { DrawDirect(first, 0, HoleRects(kWindowSide)); });
    std::printf("  first face + 10 holes of the process, 409 px: %.3f ms\n", ms);
    bench::Info("First face + 10 holes of the process (outlines built), 409 px",
                bench::Fmt("%.3f ms", ms));
  }

  for (int side : {kWindowSide, 2160}) {
    const double goal = side == kWindowSide ? 1.0 : 4.0;
    const std::string px = std::to_string(side) + " px";
    Target target(side);
    std::vector<double> cold, warm;
    for (int i = 0; i < iterations; ++i) {
      target.Drop(i + 1);
      cold.push_back(Time([&] { target.Render(); }));
    }
    target.Render();  // fills the caches
    for (int i = 0; i < iterations; ++i) warm.push_back(Time([&] { target.Render(); }));

    const std::vector<QRectF> holes = HoleRects(side);
    QImage image(side, side, QImage::Format_RGB32);
    std::vector<double> direct_cold, direct_warm;
    for (int i = 0; i < iterations; ++i) {
      direct_cold.push_back(Time([&] { DrawDirect(image, (i + 1) % 3, holes); }));
    }
    DrawDirect(image, 0, holes);
    for (int i = 0; i < iterations; ++i) {
      direct_warm.push_back(Time([&] { DrawDirect(image, 0, holes); }));
    }

    // Where the time goes: the pieces on their own.
    std::vector<double> face_miss, face_hit, holes_only, blit_argb, blit_rgb;
    for (int i = 0; i < iterations; ++i) {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF all(0, 0, side, side);
      face_miss.push_back(Time([&] { assets::DrawFace(p, all, (i + 1) % 3); }));
    }
    {
      QPainter p(&image);
      assets::DrawFace(p, QRectF(0, 0, side, side), 0);
    }
    for (int i = 0; i < iterations; ++i) {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      face_hit.push_back(Time([&] { assets::DrawFace(p, QRectF(0, 0, side, side), 0); }));
      holes_only.push_back(Time([&] {
        for (const QRectF& r : holes) assets::DrawHole(p, r);
      }));
    }
    // The face as a picture widget caches it: a pixmap cleared to transparent, so with alpha,
    // against the same pixels held opaque.
    QPixmap with_alpha(side, side), opaque(side, side);
    with_alpha.fill(Qt::transparent);
    opaque.fill(Qt::white);
    {
      QPainter a(&with_alpha), o(&opaque);
      assets::DrawFace(a, QRectF(0, 0, side, side), 0);
      assets::DrawFace(o, QRectF(0, 0, side, side), 0);
    }
    for (int i = 0; i < iterations; ++i) {
      QPainter p(&image);
      blit_argb.push_back(Time([&] { p.drawPixmap(0, 0, with_alpha); }));
      blit_rgb.push_back(Time([&] { p.drawPixmap(0, 0, opaque); }));
    }
    std::printf("\n[%s] pieces: pixmap formats with alpha %d, opaque %d\n", px.c_str(),
                int(with_alpha.toImage().format()), int(opaque.toImage().format()));
    bench::PrintSummary("DrawFace alone, face cache missed", bench::Summarize(face_miss), "ms");
    bench::PrintSummary("DrawFace alone, face cache hit", bench::Summarize(face_hit), "ms");
    bench::PrintSummary("10 x DrawHole alone", bench::Summarize(holes_only), "ms");
    bench::PrintSummary("blit of the face pixmap with alpha", bench::Summarize(blit_argb), "ms");
    bench::PrintSummary("blit of the face pixmap, opaque", bench::Summarize(blit_rgb), "ms");

    const bench::Summary c = bench::Summarize(cold), w = bench::Summarize(warm),
                         dc = bench::Summarize(direct_cold), dw = bench::Summarize(direct_warm);
    std::printf("\n[%s] face + %d holes\n", px.c_str(), kHoles);
    bench::PrintSummary("widgets, cold (caches dropped)", c, "ms");
    bench::PrintSummary("widgets, warm (cached pixmaps)", w, "ms");
    bench::PrintSummary("DrawFace + 10 DrawHole, face cache missed", dc, "ms");
    bench::PrintSummary("DrawFace + 10 DrawHole, face cache hit", dw, "ms");
    bench::RowMeanMax("Paint face + 10 holes, " + px + ", widgets cold, mean / max", c, goal);
    bench::RowMeanMax("Paint face + 10 holes, " + px + ", widgets warm, mean / max", w, goal);
    bench::RowMeanMax("Paint face + 10 holes, " + px + ", DrawFace+DrawHole, face cache missed",
                      dc, goal);
    bench::RowMeanMax("Paint face + 10 holes, " + px + ", DrawFace+DrawHole, face cache hit", dw,
                      goal);
  }
  return 0;
}
