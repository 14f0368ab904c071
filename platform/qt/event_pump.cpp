// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/event_pump.h"

#include <QCoreApplication>
#include <QTimer>
#include <thread>

namespace platform_qt {

namespace {
// The last stretch of a pause, slept rather than waited for in the dispatcher.
constexpr std::chrono::milliseconds kPrecise{2};
}  // namespace

bool QtEventPump::DoEvents(int passes) {
  using Clock = std::chrono::steady_clock;
  if (stopped_) return false;
  const Clock::time_point deadline = Clock::now() + kPumpPass * std::max(passes, 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  while (!stopped_) {
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) break;
    if (remaining > kPrecise) {
      // Dispatcher timers have millisecond resolution and may fire late once window events have
      // woken the dispatcher, so the wait in the dispatcher ends early and the rest is slept.
      if (!wake.isActive()) {
        wake.start(std::chrono::duration_cast<std::chrono::milliseconds>(remaining - kPrecise / 2));
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
      std::this_thread::sleep_for(remaining);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
  }
  return !stopped_;
}

}  // namespace platform_qt
