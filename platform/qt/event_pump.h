// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event pump behind the wobble. Every pass lasts a fixed time: a pause of n passes sleeps in
// the event dispatcher for n passes' worth, handling each event as it arrives, so the window
// stays responsive and the process idle.

#include <chrono>

#include "platform/window_system.h"

namespace platform_qt {

inline constexpr std::chrono::microseconds kPumpPass{20};

class QtEventPump final : public platform::EventPump {
 public:
  bool DoEvents(int passes) override;
  // The program is closing: every pump returns false at once from now on.
  void Stop() { stopped_ = true; }

 private:
  bool stopped_ = false;
};

}  // namespace platform_qt
