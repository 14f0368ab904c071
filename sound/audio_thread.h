// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread everything QtMultimedia does runs on. A sound server that stops answering keeps a
// new stream from ever getting ready, and QtMultimedia waits for it without a bound: that thread
// may wait, the game's may not. The game's thread only posts requests and reads flags.

#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace sound {

// What the game's thread and the audio thread both see of one cue.
struct CueState {
  // The number of the last start that has played to its end or failed.
  std::atomic<int> ended{0};
  // The start whose samples are all with the server, or 0 while a start is under way.
  std::atomic<int> armed{0};
};

class AudioThreadSide;

// Started when made; every request is posted to it and handled there in the order made, and
// none waits for it. Cues are known by an id the caller gives.
class AudioThread {
 public:
  AudioThread();
  // Waits a short while for the thread to let its sinks go, and leaves it behind if it does not.
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  // Decodes `file` there, within the decoder's bounds, and makes its sink; the output is looked
  // for once a file has decoded. A file that does not decode, or no output, leaves no cue.
  void Add(int id, const QString& file, std::shared_ptr<CueState> state);
  // Stops every other cue and starts this one; a cue that is not there ends `start` at once.
  void Start(int id, int start, std::shared_ptr<CueState> state);
  void Stop(int id);
  void Remove(int id);
  // 1 with an output, 0 without, -1 not known yet.
  int HasOutput() const;

 private:
  template <typename F>
  void Post(F&& f);

  QThread* thread_;
  AudioThreadSide* side_;
};

}  // namespace sound
