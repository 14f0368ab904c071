// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DPI and scale factors Qt is started with, kept to those a screen has.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform_qt {

// Outside these, no screen has the DPI, Xft.dpi or scale factor that asks for it.
inline constexpr int kMinDpi = 24;
inline constexpr int kMaxDpi = 960;

// The Xft.dpi Qt takes from the X resources (the RESOURCE_MANAGER text): the last line it can
// read, rounded to a whole number; 0 when there is none or it is not positive.
double XftDpiFromResources(std::string_view resources);

// The variables to set (a value) or remove (none) so that, whatever Qt would have made of
// QT_FONT_DPI over Xft.dpi (`xftDpi`, 0: none; then 96), QT_SCALE_FACTOR and
// QT_SCREEN_SCALE_FACTORS in either of its forms, the DPI is a sane one and the logical DPI
// times the device pixel ratio that reaches the windows lies within kMinDpi and kMaxDpi. Values
// are left as they are when Qt reads them as written; nothing when all is sane.
std::vector<std::pair<std::string, std::optional<std::string>>> SaneScale(
    double xftDpi, const std::optional<std::string>& fontDpi,
    const std::optional<std::string>& scaleFactor, const std::optional<std::string>& screenFactors);

// Sets and removes this process's variables as SaneScale says for `xftDpi`.
void KeepScaleSane(double xftDpi);

}  // namespace platform_qt
