// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Twips and pixels at the primary screen's logical DPI: platform/twips.h's rule on the screen.

#include <QGuiApplication>
#include <QPointF>
#include <QScreen>

#include "platform/twips.h"

namespace platform_qt {

inline double LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchX() : 96.0;
}

inline int ToPixels(double twips) {
  return platform::TwipsToWholePixels(twips, LogicalDpi());
}
inline float ToTwips(double pixels) {
  return platform::PixelsToTwips(pixels, LogicalDpi());
}

}  // namespace platform_qt
