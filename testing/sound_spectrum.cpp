// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace soundkit {

std::vector<Peak> SpectralPeaks(const std::vector<float>& mono, int rate, double floorDb) {
  std::size_t n = 1;
  while (n * 2 <= std::min<std::size_t>(mono.size(), 65536)) n *= 2;
  if (n < 64) return {};
  // The 4-term Blackman-Harris window: its side lobes are 92 dB down, below anything looked for.
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  double gain = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 2 * std::numbers::pi * double(i) / double(n);
    const double w =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    in[i] = w * mono[i];
    gain += w;
  }
  const fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
  fftw_execute(plan);
  std::vector<double> db(n / 2 + 1);
  for (std::size_t k = 0; k < db.size(); ++k) {
    // A sine of amplitude a peaks at a * gain / 2.
    const double a = 2 * std::hypot(out[k][0], out[k][1]) / gain;
    db[k] = 20 * std::log10(std::max(a, 1e-12));
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);

  std::vector<Peak> peaks;
  for (std::size_t k = 1; k + 1 < db.size(); ++k) {
    if (db[k] <= floorDb || db[k] <= db[k - 1] || db[k] < db[k + 1]) continue;
    // A parabola through the bin and its neighbours.
    const double a = db[k - 1], b = db[k], c = db[k + 1];
    const double curve = a - 2 * b + c;
    const double offset = curve < 0 ? 0.5 * (a - c) / curve : 0;
    peaks.push_back({(double(k) + offset) * rate / double(n), b - 0.25 * (a - c) * offset});
  }
  std::sort(peaks.begin(), peaks.end(), [](const Peak& x, const Peak& y) { return x.db > y.db; });
  return peaks;
}

}  // namespace soundkit
