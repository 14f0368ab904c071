// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's start-up up to its first window, one sequence for every program that starts the
// game: the program itself and whatever plays it from inside.

#include <QApplication>
#include <memory>
#include <optional>

#include "platform/qt/display/start_guard.h"

namespace platform_qt {

// The names the desktop knows the game by: the application name (also the windows' class, the
// desktop file's StartupWMClass), its version and the desktop file that ties the windows to the
// entry and its icon. Before the application object, and before the command line is answered.
void NameApplication();

// Makes the application object: QApplication itself, or a harness's own kind of it (one that
// watches every event, say), made as the game makes its own.
using MakeApplication = std::unique_ptr<QApplication> (*)(int& argc, char** argv);
template <class App = QApplication>
std::unique_ptr<QApplication> MakeApp(int& argc, char** argv) {
  return std::make_unique<App>(argc, argv);
}

// From the platform choice to the first windows shown: the start guard armed, the platform
// chosen, the application made and set as the game runs it (the windows quit together through
// the target window's unloading; the legacy window names kept right).
class GameStart {
 public:
  GameStart(int& argc, char** argv, MakeApplication make = &MakeApp<>);
  // Nothing where no platform could be chosen: the one line is printed, end with status 1.
  QApplication* App() { return app_.get(); }
  // The first windows are shown: from now on the display is waited for as by any client.
  void Shown() { guard_.reset(); }

 private:
  std::optional<PlatformStartGuard> guard_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace platform_qt
