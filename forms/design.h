// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The design's fonts and the colours it fixes, shared by the three windows. A text drawn on a
// fixed design colour gets a fixed text colour with it, so no theme can make it unreadable.

#include <QColor>
#include <QFont>

namespace forms {

// "MS Sans Serif" at the given size, or its stand-in where it is missing.
QFont DesignFont(qreal pointSize, bool bold, bool underline = false);

// The results log: the grey of an inactive window's border on the classic desktop, black text.
inline constexpr QRgb kLogBase = 0xffd4d0c8;
inline constexpr QRgb kLogText = 0xff000000;

}  // namespace forms
