// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window as the game moves it, with a home that can move while a series runs: when
// the screen changes mid-series, the home it jumps about goes where the idle window would now
// stand, and every jump with it.

#include "platform/window_system.h"

namespace forms {

class SeriesHomeWindow final : public platform::Window {
 public:
  explicit SeriesHomeWindow(platform::Window& window) : window_(window) {}

  // From now on every place the game asks for lies `dx`, `dy` twips further on than it did, and
  // the window goes there at once.
  void ShiftBy(float dx, float dy);
  // The shift, once the series is over and the window stands at its new home.
  void Settle() { dx_ = dy_ = 0; }
  float ShiftX() const { return dx_; }
  float ShiftY() const { return dy_; }

  float Left() const override { return window_.Left() - dx_; }
  float Top() const override { return window_.Top() - dy_; }
  void SetLeft(float twips) override { window_.SetLeft(twips + dx_); }
  void SetTop(float twips) override { window_.SetTop(twips + dy_); }
  void Move(float left, float top) override { window_.Move(left + dx_, top + dy_); }
  bool IsVisible() const override { return window_.IsVisible(); }
  void Show() override { window_.Show(); }
  void Hide() override { window_.Hide(); }
  void SetFocus() override { window_.SetFocus(); }

 private:
  platform::Window& window_;
  float dx_ = 0;
  float dy_ = 0;
};

}  // namespace forms
