#include "platform/qt/event_pump.h"

#include <QCoreApplication>
#include <QTimer>
#include <thread>

namespace platform_qt {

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
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
    if (ms.count() >= 1) {
      // Dispatcher timers have millisecond resolution; the rest is slept below.
      if (!wake.isActive()) wake.start(ms);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
      std::this_thread::sleep_for(remaining);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
  }
  return !stopped_;
}

}  // namespace platform_qt
