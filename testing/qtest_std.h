// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readable QCOMPARE failures for std::string values.
#include <QtTest>
#include <string>
#include <vector>

namespace std {
inline char* toString(const std::string& s) {
  return qstrdup(s.c_str());
}
inline char* toString(const std::vector<std::string>& v) {
  std::string all;
  for (const auto& s : v) all += "[" + s + "] ";
  return qstrdup(all.c_str());
}
}  // namespace std
