// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shooting game: the procedures of the target window that work on its GameState. It reaches
// the window system only through the platform interfaces, so every rule runs without a display.

#include <array>
#include <cstdint>

#include "game/game_state.h"
#include "game/mouse.h"
#include "platform/window_system.h"

namespace game {

// The controls of the target and results windows that the game works on. Fill it by member
// name (designated initializers): several members share a type and would swap unnoticed.
struct Controls {
  platform::Window& Form1;
  platform::Pointer& Form1Pointer;
  platform::Window& Form2;
  platform::TextBox& Text1;          // the results log, on Form2
  platform::PictureControl& Image1;  // the target face
  platform::PictureControl& Image2;  // holds the crosshair pointer
  platform::PictureControl& Image5;  // the click overlay
  platform::ControlArray& Image3;    // the stored faces, one per level
  platform::ControlArray& Image4;    // element 0 the hole template, then the holes
  std::array<platform::CheckItem*, 3> mnuGameSery1;
  std::array<platform::CheckItem*, 3> MnuGameLevel1;
  platform::CheckItem& MnuGameSound;
  platform::CheckItem& MnuGameRez;
  platform::PopupMenu& MnuGame;
};

struct Services {
  platform::EventPump& Pump;
  platform::RandomSource& Random;
  platform::FileLookup& Files;
  platform::SoundPlayer& Sound;
  platform::AppInfo& App;
};

// Rings for a scaled distance m: 10 below 300, then 9 down to 1 up to each bound, 0 beyond 3000.
std::int16_t RingFor(std::int16_t m);

// A whole number from lo to hi, both included, re-seeding the generator first.
float RandomBetween(platform::RandomSource& random, std::int16_t lo, std::int16_t hi);

class Game {
 public:
  // `initial` is the record to start from: a fresh one, or one as a series would have left it.
  Game(const Controls& controls, const Services& services, GameState initial = {});
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The whole record, read; the windows use the narrow reads below.
  const GameState& State() const { return state_; }
  bool Shooting() const { return state_.Shooting; }
  // The sound file found first at start-up for cue k (1 or 2); empty where there is none.
  const std::string& SoundFile(int k) const { return state_.SoundFile[k]; }

  // Start-up of the target window, once the overlay has its final size.
  void StartUp();
  // The target centre from the overlay's size; start-up's first step, run again when the window
  // system changes the client area.
  void UpdateTargetCenter();
  // Looks for the two cue files beside the executable, then in the program's data folders.
  void FindSoundFiles();

  void SelectLevel(std::int16_t index);
  void SelectSeries(std::int16_t index);
  // Returns only when the series' wobble has ended.
  void StartShooting();
  void CancelShooting();
  void ClearHoles();

  void WriteResultsHeader();
  void AppendShotEntry(std::int16_t points);
  void AppendSeriesFooter();

  void TargetMouseDown(std::int16_t button, std::int16_t shift, float x, float y);
  void RunWobble();

  // Menu items and buttons handled without further logic of their own.
  void ToggleSound();
  void ToggleResults();
  void HideResults();  // the results window's OK

 private:
  void PlayCue(int k);
  void AppendToLog(const std::string& addition);

  GameState state_;
  Controls ui_;
  Services sv_;
};

}  // namespace game
