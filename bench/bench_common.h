// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the benchmarks: clocks, summaries of samples and the result lines that
// scripts/bench.sh gathers into its table.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User plus system time of every thread of this process.
inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

struct Summary {
  std::size_t count = 0;
  double mean = 0, median = 0, p99 = 0, min = 0, max = 0;
};

inline Summary Summarize(std::vector<double> v) {
  Summary s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  const std::size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.p99 = v[std::min(n - 1, static_cast<std::size_t>(0.99 * static_cast<double>(n)))];
  s.min = v.front();
  s.max = v.back();
  return s;
}

inline void PrintSummary(const char* what, const Summary& s, const char* unit) {
  std::printf("  %-44s n=%-5zu mean %9.3f  median %9.3f  p99 %9.3f  max %9.3f %s\n", what,
              s.count, s.mean, s.median, s.p99, s.max, unit);
}

// One line of the final table: figure, measured value, goal and whether the value is inside it.
// The line is only reported; nothing depends on it.
inline void Row(const std::string& figure, const std::string& measured, const std::string& goal,
                const std::string& met) {
  std::printf("@row\t%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), goal.c_str(),
              met.c_str());
  std::fflush(stdout);
}

inline const char* YesNo(bool met) { return met ? "yes" : "NO"; }

inline void Row(const std::string& figure, const std::string& measured, const std::string& goal,
                bool met) {
  Row(figure, measured, goal, std::string(YesNo(met)));
}

// Mean and maximum both judged against one bound, as "mean/max".
inline void RowMeanMax(const std::string& figure, const Summary& s, double goalMs) {
  char measured[96], goal[32];
  std::snprintf(measured, sizeof measured, "%.3f / %.3f ms", s.mean, s.max);
  std::snprintf(goal, sizeof goal, "< %g ms", goalMs);
  Row(figure, measured, goal,
      std::string(YesNo(s.count && s.mean < goalMs)) + "/" + YesNo(s.count && s.max < goalMs));
}

inline void Info(const std::string& figure, const std::string& measured) {
  std::printf("@row\t%s\t%s\t-\t-\n", figure.c_str(), measured.c_str());
  std::fflush(stdout);
}

inline std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace bench
