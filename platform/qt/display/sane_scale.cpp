// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/sane_scale.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/display/display_environment.h"

namespace platform_qt {

namespace {

// Blanks as Qt's number parsing skips them, before and after the number.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole number in C notation (0x..., 0...), as Qt reads an integer variable.
std::optional<long long> QtInteger(std::string_view text) {
  const std::string number(Trimmed(text));
  if (number.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(number.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// A decimal number, as Qt reads a floating-point one: blanks around it, no hexadecimal; "inf"
// and "nan" are numbers too.
std::optional<double> QtReal(std::string_view text) {
  const std::string number(Trimmed(text));
  if (number.empty() || number.find_first_of("xX") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

// Whether Qt and any other reader take `text` as the same number: digits, a point, an exponent.
bool Plain(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
}

// Spelled so that any reader takes exactly this value.
std::string Spelled(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

double XftDpiFromResources(std::string_view resources) {
  // The key exactly as the resource database writes it, a tab after the colon; every line Qt
  // can read replaces the one before, and Qt rounds the value to a whole number.
  constexpr std::string_view kKey = "Xft.dpi:\t";
  double dpi = 0;
  while (!resources.empty()) {
    const size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    if (line.substr(0, kKey.size()) == kKey) {
      if (const std::optional<double> value = QtReal(line.substr(kKey.size()))) {
        const double whole = std::round(*value);
        dpi = whole > 0 ? whole : 0;  // NaN included
      }
    }
    resources.remove_prefix(std::min(end + 1, resources.size()));
  }
  return dpi;
}

std::vector<std::pair<std::string, std::optional<std::string>>> SaneScale(
    double xftDpi, const std::optional<std::string>& fontDpi,
    const std::optional<std::string>& scaleFactor,
    const std::optional<std::string>& screenFactors) {
  std::vector<std::pair<std::string, std::optional<std::string>>> set;
  const auto put = [&set](const char* name, std::optional<std::string> value) {
    const auto same = [name](const auto& entry) { return entry.first == name; };
    set.erase(std::remove_if(set.begin(), set.end(), same), set.end());
    set.emplace_back(name, std::move(value));
  };
  // The DPI: a positive QT_FONT_DPI over Xft.dpi, then 96. One Qt cannot read is dropped, so
  // that no reading of it can differ from this one.
  double dpi = xftDpi > 0 ? xftDpi : 96;
  const long long font = fontDpi ? QtInteger(*fontDpi).value_or(0) : 0;
  if (font > 0) {
    dpi = static_cast<double>(font);
  } else if (fontDpi) {
    put("QT_FONT_DPI", std::nullopt);
  }
  double sane = std::clamp(dpi, double{kMinDpi}, double{kMaxDpi});
  if (sane != dpi || (font > 0 && *fontDpi != std::to_string(font)))
    put("QT_FONT_DPI", Spelled(sane));

  // What reaches the windows: the logical DPI, which Qt keeps at most 96 and puts the rest into
  // the device pixel ratio, times that ratio: QT_SCALE_FACTOR times the screen's factor, from
  // QT_SCREEN_SCALE_FACTORS when it names one, else from the DPI. Their product must be a DPI
  // a screen has.
  double factor = 1;
  if (scaleFactor) {
    const std::optional<double> value = QtReal(*scaleFactor);
    // Qt takes any number here, even 0, a negative one or NaN.
    if (!value || !(*value > 0)) {
      put("QT_SCALE_FACTOR", std::nullopt);
    } else {
      factor = std::clamp(*value, kMinDpi / sane, kMaxDpi / sane);
      if (factor != *value || !Plain(*scaleFactor)) put("QT_SCALE_FACTOR", Spelled(factor));
    }
  }
  // Qt 6.4 draws a window at a device pixel ratio below 1 wrongly: only its top-left part
  // shows. A product below 96 is reached through the DPI instead, at a ratio of 1.
  if (!screenFactors && factor * std::max(1.0, sane / 96) < 1) {
    sane = std::max(double{kMinDpi},
                    std::round(std::min(sane, 96.0) * factor * std::max(1.0, sane / 96)));
    factor = 1;
    put("QT_FONT_DPI", Spelled(sane));
    put("QT_SCALE_FACTOR", std::nullopt);
  }
  if (screenFactors) {
    // "f1;f2;..." by the screens' order, or "name=f" entries; Qt skips an entry it cannot read
    // or that is not positive (the next one then counts for that screen), so dropping it here
    // changes nothing. A factor that would make the ratio below 1 is raised to where it is 1.
    const double logical = std::min(sane, 96.0);
    const double low = std::max(kMinDpi / (logical * factor), 1 / factor);
    const double high = kMaxDpi / (logical * factor);
    std::string sound;
    std::string_view rest(*screenFactors);
    for (;;) {
      const size_t end = std::min(rest.find(';'), rest.size());
      const std::string_view entry = rest.substr(0, end);
      const size_t equals = entry.find('=');
      const std::string_view name =
          equals == std::string_view::npos ? std::string_view() : entry.substr(0, equals);
      const std::string_view written =
          equals == std::string_view::npos ? entry : entry.substr(equals + 1);
      const std::optional<double> value = QtReal(written);
      if (value && *value > 0 && (equals == std::string_view::npos || !name.empty())) {
        if (!sound.empty()) sound += ';';
        if (!name.empty()) sound.append(name).append("=");
        const double bounded = std::clamp(*value, low, high);
        sound += bounded == *value && Plain(written) ? std::string(written) : Spelled(bounded);
      }
      if (end == rest.size()) break;
      rest.remove_prefix(end + 1);
    }
    if (sound.empty()) {
      put("QT_SCREEN_SCALE_FACTORS", std::nullopt);
    } else if (sound != *screenFactors) {
      put("QT_SCREEN_SCALE_FACTORS", sound);
    }
  }
  return set;
}

void KeepScaleSane(double xftDpi) {
  for (const auto& [name, value] :
       SaneScale(xftDpi, EnvironmentVariable("QT_FONT_DPI"), EnvironmentVariable("QT_SCALE_FACTOR"),
                 EnvironmentVariable("QT_SCREEN_SCALE_FACTORS"))) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace platform_qt
