// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a cue file into 16-bit samples with libsndfile, in any encoding it reads, mixed down
// with the usual downmix weights and resampled by libsoxr, within fixed bounds of memory and time
// whatever the file holds. Part of the sound module: the game maps libsndfile and libsoxr only
// once it has a cue file to play.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sound {

// A cue is cut after this long. A shot cue is cut off by the next shot anyway, and an end cue
// longer than this is no longer a cue; the bound keeps a cue under 2 MiB at 48 kHz stereo and
// its decoding within a few milliseconds on the thread that asks for it.
inline constexpr int kMaxCueSeconds = 10;
// Higher rates are resampled down to this one, more channels are mixed down to two: by the
// speaker positions the file gives, else by the usual layout for their number (5.1 for six).
inline constexpr int kMaxCueRate = 48000;
inline constexpr int kMaxCueChannels = 2;
// Decoded input samples at most, over all channels: what 10 s of 8-channel 96 kHz audio holds.
// Rates and channel counts beyond all reason cut the cue short instead of taking long.
inline constexpr std::int64_t kMaxInputSamples = std::int64_t{10} * 96000 * 8;

struct CueFormat {
  int rate = 0;
  int channels = 0;
  bool operator==(const CueFormat&) const = default;
};

struct CueSamples {
  CueFormat format;
  std::vector<std::int16_t> samples;  // interleaved
  std::int64_t Frames() const {
    return format.channels ? std::int64_t(samples.size()) / format.channels : 0;
  }
};

// The file's format brought within the bounds above.
CueFormat BoundedFormat(CueFormat file);

// Decodes `file` (a path; symbolic links are followed) into `choose(BoundedFormat(file's
// format))`, which the caller may change to what its output takes; the answer is bounded again.
// Nothing when the file is not an ordinary file, cannot be opened without waiting, is not a sound
// file that libsndfile reads, holds no whole frame, or claims a rate over 1024 times the
// output's. Never blocks on the file: a fifo or a device is refused without being read.
std::optional<CueSamples> DecodeCue(const QString& file,
                                    const std::function<CueFormat(CueFormat)>& choose = {});

// `cue` brought to the format `to` (bounded again): mixed, resampled, cut at the bound; no
// samples when it cannot be.
CueSamples Resample(const CueSamples& cue, CueFormat to);

}  // namespace sound
