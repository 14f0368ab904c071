#include "assets/cue_decoder.h"

#include <QFile>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace assets {

namespace {

// Input frames read per call, over all channels; the scratch buffer stays at 256 KiB whatever
// the channel count.
constexpr int kChunkSamples = 64 * 1024;

// Opens an ordinary file without ever waiting: O_NONBLOCK keeps a fifo (or a device put there
// since the caller looked) from blocking the open, and the type is checked on what was opened.
int OpenRegularFile(const QString& file) {
  const QByteArray name = QFile::encodeName(file);
  if (name.isEmpty() || name.contains('\0')) return -1;
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int16_t ToInt16(float v) {
  if (!(v == v)) return 0;  // NaN from a float file
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return std::int16_t(std::lround(scaled));
}

// Mixes `in` frames of `from` channels into `to` (1 or 2): mono stays mono, stereo stays stereo,
// more channels go to the left and the right by turns.
void MixFrame(const float* in, int from, float* out, int to) {
  if (to == 1) {
    float sum = 0;
    for (int c = 0; c < from; ++c) sum += in[c];
    out[0] = sum / float(from);
    return;
  }
  if (from == 1) {
    out[0] = out[1] = in[0];
    return;
  }
  float left = 0, right = 0;
  for (int c = 0; c < from; c += 2) left += in[c];
  for (int c = 1; c < from; c += 2) right += in[c];
  out[0] = left / float((from + 1) / 2);
  out[1] = right / float(from / 2);
}

// Mixes and resamples frames of one format into interleaved 16-bit samples of another, one input
// frame at a time: output frame j stands at input position j * in / out, and is interpolated
// linearly between the input frames `prev_` and `cur_` around it.
class Converter {
 public:
  Converter(CueFormat in, CueFormat out, std::vector<std::int16_t>& dest)
      : in_(in),
        out_(out),
        dest_(dest),
        step_(double(in.rate) / out.rate),
        max_out_(std::int64_t{kMaxCueSeconds} * out.rate) {}
  bool Full() const { return next_out_ >= max_out_; }
  void Push(const float* frame) {
    MixFrame(frame, in_.channels, cur_, out_.channels);
    while (pos_ <= double(index_) && !Full()) {
      const float t = index_ == 0 ? 1.0f : float(pos_ - double(index_ - 1));
      for (int c = 0; c < out_.channels; ++c)
        dest_.push_back(ToInt16(prev_[c] + (cur_[c] - prev_[c]) * t));
      ++next_out_;
      pos_ = double(next_out_) * step_;
    }
    std::copy(cur_, cur_ + out_.channels, prev_);
    ++index_;
  }

 private:
  CueFormat in_, out_;
  std::vector<std::int16_t>& dest_;
  double step_;
  std::int64_t max_out_;
  float prev_[kMaxCueChannels] = {}, cur_[kMaxCueChannels] = {};
  std::int64_t index_ = 0, next_out_ = 0;
  double pos_ = 0;
};

}  // namespace

CueFormat BoundedFormat(CueFormat file) {
  return {std::clamp(file.rate, 1, kMaxCueRate), std::clamp(file.channels, 1, kMaxCueChannels)};
}

std::optional<CueSamples> DecodeCue(const QString& file,
                                    const std::function<CueFormat(CueFormat)>& choose) {
  const int fd = OpenRegularFile(file);
  if (fd < 0) return std::nullopt;
  SF_INFO info{};
  SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!sf) {
    ::close(fd);  // libsndfile closes it only once it has opened the file
    return std::nullopt;
  }
  struct Closer {
    SNDFILE* sf;
    ~Closer() { sf_close(sf); }
  } closer{sf};
  if (info.channels <= 0 || info.samplerate <= 0) return std::nullopt;

  const CueFormat in{info.samplerate, info.channels};
  CueFormat out = BoundedFormat(in);
  if (choose) out = BoundedFormat(choose(out));

  CueSamples cue;
  cue.format = out;
  const std::int64_t max_out = std::int64_t{kMaxCueSeconds} * out.rate;
  const std::int64_t max_in = std::min<std::int64_t>(std::int64_t{kMaxCueSeconds} * in.rate + 1,
                                                     kMaxInputSamples / in.channels);
  const std::int64_t chunk_frames = std::max<std::int64_t>(1, kChunkSamples / in.channels);
  std::vector<float> chunk(std::size_t(chunk_frames * in.channels));
  // Reserved up front from the file's own frame count where it gives a sane one; a header that
  // claims more than the file holds reserves at most the bound.
  if (info.frames > 0) {
    const double expected = double(std::min<sf_count_t>(info.frames, max_in)) * out.rate / in.rate;
    cue.samples.reserve(std::size_t(std::min<double>(expected + 2, double(max_out))) *
                        out.channels);
  }

  Converter convert(in, out, cue.samples);
  std::int64_t read_total = 0;
  while (read_total < max_in && !convert.Full()) {
    const sf_count_t want = std::min<std::int64_t>(chunk_frames, max_in - read_total);
    const sf_count_t got = sf_readf_float(sf, chunk.data(), want);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got && !convert.Full(); ++f)
      convert.Push(&chunk[std::size_t(f * in.channels)]);
    read_total += got;
  }
  if (cue.samples.empty()) return std::nullopt;
  return cue;
}

CueSamples Resample(const CueSamples& cue, CueFormat to) {
  CueSamples out;
  out.format = BoundedFormat(to);
  const CueFormat from = cue.format;
  if (from.channels <= 0 || from.rate <= 0) return out;
  out.samples.reserve(std::size_t(double(cue.Frames()) * out.format.rate / from.rate + 2) *
                      out.format.channels);
  Converter convert(from, out.format, out.samples);
  std::vector<float> frame(std::size_t(from.channels));
  for (std::int64_t f = 0; f < cue.Frames() && !convert.Full(); ++f) {
    for (int c = 0; c < from.channels; ++c)
      frame[std::size_t(c)] = float(cue.samples[std::size_t(f * from.channels + c)]) / 32767.0f;
    convert.Push(frame.data());
  }
  return out;
}

}  // namespace assets
