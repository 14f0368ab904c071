// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum of a decoded cue, by FFTW: which tones it holds, how loud, and at what pitch.

#include <vector>

namespace soundkit {

struct Peak {
  double hz = 0;
  double db = 0;  // the tone's amplitude in dB of the full scale
};

// The tones of `mono` (at `rate`, scaled to -1..1) louder than `floorDb`: the local maxima of
// its Blackman-Harris-windowed spectrum over the largest power of two of samples it holds (at
// most 65536), frequency and level interpolated between bins. Loudest first.
std::vector<Peak> SpectralPeaks(const std::vector<float>& mono, int rate, double floorDb);

}  // namespace soundkit
