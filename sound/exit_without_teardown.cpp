// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/exit_without_teardown.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace sound {

namespace {
std::atomic<bool> chosen{false};
}  // namespace

void ChooseExitWithoutAudioTeardown() {
  chosen.store(true);
}

void SkipAudioTeardownAtExit() {
  if (!chosen.load()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] {
      // A sanitizer build still checks for leaks, as its own exit would have.
      if (__lsan_do_leak_check) __lsan_do_leak_check();
      std::fflush(nullptr);
      std::_Exit(EXIT_SUCCESS);
    });
  });
}

}  // namespace sound
