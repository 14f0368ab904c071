// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/cue_decoder.h"

#include <QFile>

#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/files.h"
#include "sound/sound_log.h"

namespace sound {

namespace {

// Input frames read per call, over all channels; the scratch buffer stays at 256 KiB whatever
// the channel count.
constexpr int kChunkSamples = 64 * 1024;

std::int16_t ToInt16(float v) {
  if (!(v == v)) return 0;  // a float file's huge values, mixed, may add up to one
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return std::int16_t(std::lround(scaled));
}

// --- Mixing down ----------------------------------------------------------------------------
// Each input channel goes to the left and the right by its speaker position with the usual
// downmix weights (ITU-R BS.775, as ffmpeg mixes): a front channel to its side, the centre and a
// surround channel to their sides at -3 dB, a back centre to both at -6 dB, the LFE left out.
// The weights are then scaled so that no output can clip (ffmpeg does so for integer output): a
// 5.1 cue's front left comes out at 1 / (1 + 2 * 0.707).

constexpr float kMinus3dB = 0.70710678f;

struct Weights {
  float left, right;
};

Weights WeightsOf(int position) {
  switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
      return {1, 0};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
      return {0, 1};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
      return {kMinus3dB, 0};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
      return {0, kMinus3dB};
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
      return {0.5f, 0.5f};
    case SF_CHANNEL_MAP_LFE:
    case SF_CHANNEL_MAP_AMBISONIC_B_X:
    case SF_CHANNEL_MAP_AMBISONIC_B_Y:
    case SF_CHANNEL_MAP_AMBISONIC_B_Z:
      return {0, 0};
    default:  // the centre, a mono channel among others, a position not given
      return {kMinus3dB, kMinus3dB};
  }
}

// The speaker positions of a file that names none: the usual layout for its channel count
// (mono, stereo, 3.0, quad, 5.0, 5.1, 6.1, 7.1, in the order WAV files keep them).
std::vector<int> DefaultPositions(int channels) {
  enum : int {
    L = SF_CHANNEL_MAP_FRONT_LEFT,
    R = SF_CHANNEL_MAP_FRONT_RIGHT,
    C = SF_CHANNEL_MAP_FRONT_CENTER,
    LFE = SF_CHANNEL_MAP_LFE,
    BL = SF_CHANNEL_MAP_REAR_LEFT,
    BR = SF_CHANNEL_MAP_REAR_RIGHT,
    BC = SF_CHANNEL_MAP_REAR_CENTER,
    SL = SF_CHANNEL_MAP_SIDE_LEFT,
    SR = SF_CHANNEL_MAP_SIDE_RIGHT,
  };
  switch (channels) {
    case 1:
      return {SF_CHANNEL_MAP_MONO};
    case 2:
      return {L, R};
    case 3:
      return {L, R, C};
    case 4:
      return {L, R, BL, BR};
    case 5:
      return {L, R, C, BL, BR};
    case 6:
      return {L, R, C, LFE, BL, BR};
    case 7:
      return {L, R, C, LFE, BC, SL, SR};
    case 8:
      return {L, R, C, LFE, BL, BR, SL, SR};
    default:
      return std::vector<int>(std::size_t(channels), SF_CHANNEL_MAP_INVALID);
  }
}

// The mix of `positions.size()` input channels into `to` (1 or 2) output channels, as
// `to * inputs` weights, output channel by output channel. One channel is played as it is on
// every output; a mono output takes the stereo mix's average.
std::vector<float> MixWeights(const std::vector<int>& positions, int to) {
  const std::size_t from = positions.size();
  std::vector<float> w(std::size_t(to) * from);
  if (from == 1) {
    std::fill(w.begin(), w.end(), 1.0f);
    return w;
  }
  for (std::size_t c = 0; c < from; ++c) {
    const Weights lr = WeightsOf(positions[c]);
    if (to == 1) {
      w[c] = (lr.left + lr.right) / 2;
    } else {
      w[c] = lr.left;
      w[from + c] = lr.right;
    }
  }
  float loudest = 0;
  for (int o = 0; o < to; ++o) {
    float sum = 0;
    for (std::size_t c = 0; c < from; ++c) sum += std::abs(w[std::size_t(o) * from + c]);
    loudest = std::max(loudest, sum);
  }
  if (loudest > 1) {
    for (float& x : w) x /= loudest;
  }
  return w;
}

// The resampler takes rates up to this many times the output's (49 MHz for 48 kHz).
constexpr int kMaxDownsampling = 1024;

// --- Converting -----------------------------------------------------------------------------
// Mixes frames of one format down to the channels of another, resamples them with libsoxr where
// the rates differ (its high-quality filter: no alias within the 16 bits kept, pitch exact) and
// appends them to `dest` as interleaved 16-bit samples, up to the bound. The scratch buffers
// hold one chunk whatever the cue's length.
class Converter {
 public:
  Converter(CueFormat in, CueFormat out, std::vector<float> weights,
            std::vector<std::int16_t>& dest)
      : in_(in),
        out_(out),
        weights_(std::move(weights)),
        dest_(dest),
        maxOut_(std::int64_t{kMaxCueSeconds} * out.rate) {
    if (in.rate == out.rate) return;
    // libsoxr's time grows with the ratio past some thousands; no sound has such a rate.
    if (in.rate / out.rate > kMaxDownsampling) {
      failed_ = true;
      return;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // on the caller's thread only
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(double(in.rate), double(out.rate), unsigned(out.channels), &error, &io,
                        &quality, &runtime);
    if (error) {
      if (soxr_) soxr_delete(soxr_);
      soxr_ = nullptr;
      failed_ = true;
    }
  }
  ~Converter() {
    if (soxr_) soxr_delete(soxr_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Failed() const { return failed_; }
  bool Full() const { return failed_ || written_ >= maxOut_; }

  // `frames` interleaved frames of the input format.
  void Push(const float* in, std::int64_t frames) {
    const std::size_t from = std::size_t(in_.channels), to = std::size_t(out_.channels);
    mixed_.resize(std::size_t(frames) * to);
    for (std::int64_t f = 0; f < frames; ++f) {
      const float* frame = in + std::size_t(f) * from;
      for (std::size_t o = 0; o < to; ++o) {
        const float* w = &weights_[o * from];
        float sum = 0;
        for (std::size_t c = 0; c < from; ++c) {
          // A float file's NaN or infinity would spread over the resampler's whole filter.
          if (std::isfinite(frame[c])) sum += w[c] * frame[c];
        }
        mixed_[std::size_t(f) * to + o] = sum;
      }
    }
    if (!soxr_) {
      Append(mixed_.data(), frames);
      return;
    }
    std::size_t used = 0;
    while (used < std::size_t(frames) && !Full()) {
      std::size_t took = 0, made = 0;
      if (soxr_process(soxr_, mixed_.data() + used * to, std::size_t(frames) - used, &took,
                       Scratch(), kScratchFrames, &made) ||
          (took == 0 && made == 0)) {
        failed_ = true;
        return;
      }
      Append(resampled_.data(), std::int64_t(made));
      used += took;
    }
  }
  // What the resampler still holds, once the input has ended.
  void Finish() {
    if (!soxr_) return;
    while (!Full()) {
      std::size_t made = 0;
      if (soxr_process(soxr_, nullptr, 0, nullptr, Scratch(), kScratchFrames, &made) || made == 0)
        return;
      Append(resampled_.data(), std::int64_t(made));
    }
  }

 private:
  static constexpr std::size_t kScratchFrames = 8192;
  float* Scratch() {
    resampled_.resize(kScratchFrames * std::size_t(out_.channels));
    return resampled_.data();
  }
  void Append(const float* samples, std::int64_t frames) {
    frames = std::min(frames, maxOut_ - written_);
    for (std::int64_t i = 0; i < frames * out_.channels; ++i)
      dest_.push_back(ToInt16(samples[std::size_t(i)]));
    written_ += frames;
  }

  CueFormat in_, out_;
  std::vector<float> weights_;
  std::vector<std::int16_t>& dest_;
  std::int64_t maxOut_;
  std::int64_t written_ = 0;
  soxr_t soxr_ = nullptr;
  bool failed_ = false;
  std::vector<float> mixed_, resampled_;
};

}  // namespace

CueFormat BoundedFormat(CueFormat file) {
  return {std::clamp(file.rate, 1, kMaxCueRate), std::clamp(file.channels, 1, kMaxCueChannels)};
}

std::optional<CueSamples> DecodeCue(const QString& file,
                                    const std::function<CueFormat(CueFormat)>& choose) {
  const int fd = platform::OpenOrdinaryFile(QFile::encodeName(file).toStdString());
  if (fd < 0) {
    qCDebug(lcSound) << "not decoded, not an ordinary file that can be read:" << file;
    return std::nullopt;
  }
  SF_INFO info{};
  SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!sf) {
    qCDebug(lcSound) << "not decoded, not a sound file:" << file << sf_strerror(nullptr);
    ::close(fd);  // libsndfile closes it only once it has opened the file
    return std::nullopt;
  }
  struct Closer {
    SNDFILE* sf;
    ~Closer() { sf_close(sf); }
  } closer{sf};
  if (info.channels <= 0 || info.samplerate <= 0) {
    qCDebug(lcSound) << "not decoded, no channels or no rate:" << file;
    return std::nullopt;
  }

  const CueFormat in{info.samplerate, info.channels};
  CueFormat out = BoundedFormat(in);
  if (choose) out = BoundedFormat(choose(out));

  CueSamples cue;
  cue.format = out;
  const std::int64_t maxOut = std::int64_t{kMaxCueSeconds} * out.rate;
  const std::int64_t maxIn = std::min<std::int64_t>(std::int64_t{kMaxCueSeconds} * in.rate + 1,
                                                    kMaxInputSamples / in.channels);
  const std::int64_t chunkFrames = std::max<std::int64_t>(1, kChunkSamples / in.channels);
  std::vector<float> chunk(std::size_t(chunkFrames * in.channels));
  // Reserved up front from the file's own frame count where it gives a sane one; a header that
  // claims more than the file holds reserves at most the bound.
  if (info.frames > 0) {
    const double expected = double(std::min<sf_count_t>(info.frames, maxIn)) * out.rate / in.rate;
    cue.samples.reserve(std::size_t(std::min<double>(expected + 2, double(maxOut))) * out.channels);
  }

  std::vector<int> positions(std::size_t(in.channels));
  if (!sf_command(sf, SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                  int(positions.size() * sizeof(int))))
    positions = DefaultPositions(in.channels);
  Converter convert(in, out, MixWeights(positions, out.channels), cue.samples);
  std::int64_t readTotal = 0;
  while (readTotal < maxIn && !convert.Full()) {
    const sf_count_t want = std::min<std::int64_t>(chunkFrames, maxIn - readTotal);
    const sf_count_t got = sf_readf_float(sf, chunk.data(), want);
    if (got <= 0) break;
    convert.Push(chunk.data(), got);
    readTotal += got;
  }
  convert.Finish();
  if (convert.Failed()) {
    qCDebug(lcSound) << "not decoded, its rate cannot be converted:" << file << in.rate;
    return std::nullopt;
  }
  if (cue.samples.empty()) {
    qCDebug(lcSound) << "not decoded, no whole frame:" << file;
    return std::nullopt;
  }
  return cue;
}

CueSamples Resample(const CueSamples& cue, CueFormat to) {
  CueSamples out;
  out.format = BoundedFormat(to);
  const CueFormat from = cue.format;
  if (from.channels <= 0 || from.rate <= 0) return out;
  out.samples.reserve(
      std::size_t(std::min<double>(double(cue.Frames()) * out.format.rate / from.rate + 2,
                                   double(kMaxCueSeconds) * out.format.rate)) *
      out.format.channels);
  Converter convert(from, out.format,
                    MixWeights(DefaultPositions(from.channels), out.format.channels), out.samples);
  const std::int64_t chunkFrames = std::max<std::int64_t>(1, kChunkSamples / from.channels);
  std::vector<float> chunk;
  for (std::int64_t f = 0; f < cue.Frames() && !convert.Full(); f += chunkFrames) {
    const std::int64_t frames = std::min(chunkFrames, cue.Frames() - f);
    chunk.resize(std::size_t(frames * from.channels));
    for (std::size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = float(cue.samples[std::size_t(f * from.channels) + i]) / 32767.0f;
    convert.Push(chunk.data(), frames);
  }
  convert.Finish();
  if (convert.Failed()) out.samples.clear();
  return out;
}

}  // namespace sound
