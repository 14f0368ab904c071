// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of the target window: the three target faces, the bullet hole, the crosshair and
// the program icon. The faces and the hole are vector drawings stretched to any rectangle, so they
// are drawn in code rather than stored as bitmaps; the crosshair and the icon are exact pixels.

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRectF>

namespace pictures {

// Logical picture sizes.
inline constexpr double kFaceWidth = 32630, kFaceHeight = 32565;
inline constexpr double kHoleWidth = 16000, kHoleHeight = 15545;

// Face layout in logical units: the common centre and the ring width of each level.
inline constexpr double kFaceCenterX = 16312, kFaceCenterY = 16282;
inline constexpr int kFaceLevels = 3;
double FaceRingWidth(int level);

// Draws the face of difficulty level 0..2 stretched to `target` (separate x and y factors).
// Opaque over the whole of `target`; zero-width lines stay one device pixel wide at any scale.
void DrawFace(QPainter& painter, const QRectF& target, int level);

// The hole's disc in logical units; the strokes and the disc outline are kHoleLineWidth wide.
inline constexpr double kHoleDiscX = 7975, kHoleDiscY = 8022, kHoleDiscRadius = 2330;
inline constexpr double kHoleLineWidth = 53;
inline constexpr QRgb kHoleColor = 0xff121415;  // (18, 20, 21)

// Draws the bullet hole stretched to `target`; draws nothing outside its shapes.
void DrawHole(QPainter& painter, const QRectF& target);

// The 32 x 32 crosshair: hot spot (15,15); column 15 rows 0..30 and row 15 columns 0..30.
inline constexpr int kCrosshairSize = 32, kCrosshairHotSpot = 15;

// Paints the crosshair inverting what is under it (difference blend, antialiasing off), so that
// its hot spot pixel lies at `hotSpot` in the device's logical pixels, whatever the painter's
// transforms; at a device pixel ratio of 2 each of its pixels covers 2 x 2 device pixels. The
// painter's state is left as it was.
void DrawCrosshair(QPainter& painter, QPoint hotSpot);

// The exact program icon images (size 32 or 16; any other size gives a null image). Black rings
// on white, opaque. With the centre at (size/2, size/2), a pixel whose centre (x + 0.5, y + 0.5)
// lies at distance r is black if r <= 2 (the dot) or outer - thickness < r <= outer for one of the
// rings: (16, 2), (11, 2), (7, 2) at size 32, (8, 1), (5, 1) at size 16. A pixel centre never lies
// exactly on such a circle, so the rule has no ties.
QImage IconImage(int size);

// The scalable drawing of the icon (the shapes of assets/meltar.svg: in a 32-unit square,
// circles of radius 15, 10 and 6 units stroked 2 units wide, the outer one filled white, and a
// dot of radius 2), antialiased at size x size pixels, on white: opaque.
QImage ScalableIconImage(int size);

// The sizes the program icon comes in, for the window and the icon theme: the exact pixels at
// 16 and 32, the scalable drawing at the others.
inline constexpr int kProgramIconSizes[] = {16, 32, 48, 64, 128, 256};
// The window's icon, opaque.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();  // every size of kProgramIconSizes, as drawn when the game was built
// The icon theme's: the same pictures, transparent outside the outer ring. At 16 and 32 a pixel
// is transparent where its centre lies farther than the outer ring's outer radius (16, 8) from
// the middle; elsewhere the scalable drawing without the white square (the SVG's picture).
QImage ThemeIconImage(int size);

}  // namespace pictures
