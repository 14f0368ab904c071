// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window as the game moves it. Where the window system does not let a program move
// its windows (native Wayland; an X window manager that ignores the moves) the window stays put
// and becomes a stage: larger than the target by a margin on every side, with the target moved
// inside it by the offsets the game asks of the window.

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/qt/widgets.h"
#include "platform/window_system.h"

namespace platform_qt {

// The window's side of the stage.
class StageHost {
 public:
  virtual ~StageHost() = default;
  // Grows the window into the stage around the target, once; the target stands at its centre.
  virtual void BecomeStage() = 0;
  // Puts the target `offset` pixels away from the stage's centre.
  virtual void PlaceTarget(QPoint offset) = 0;
};

// Whether the target window is a stage from the start: on Wayland, or when MELTAR_STAGE=1 asks
// for it (for tests and trials on X).
bool StageFromStart();

// Left and top read back as if the window had moved: while a stage, they are a fixed anchor plus
// the target's offset, so the game's home position and its return home come out exactly as with
// a moving window. Moves of the real window are watched until it is known whether the window
// system obeys them; the first refused one turns the window into the stage.
class StageWindow final : public platform::Window {
 public:
  // Where the window system really shows the client area, in logical screen pixels; nothing where
  // it cannot tell, and then moves are taken as obeyed.
  using Probe = std::function<std::optional<QPoint>()>;
  // A move still not done after this long is taken as refused.
  static constexpr std::uint64_t kRefusedAfterNs = 300'000'000;

  StageWindow(QWidget* window, StageHost& host, int marginPx, Probe probe,
              const platform::Clock& clock);

  // The stage from now on, without waiting for a refused move.
  void Stage();
  bool Staged() const { return staged_; }
  // Pixels of stage on each side of the target.
  int Margin() const { return margin_; }
  // The target's offset from the stage's centre, pixels.
  QPoint Offset() const { return offset_; }

  float Left() const override;
  float Top() const override;
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  void Move(float left, float top) override;
  bool IsVisible() const override { return shown_.IsVisible(); }
  void Show() override { shown_.Show(); }
  void Hide() override { shown_.Hide(); }
  void SetFocus() override { shown_.SetFocus(); }

 private:
  QPoint Position() const;  // pixels, as left and top read
  void MoveTo(QPoint position);
  void CheckRefusal();
  void Watch(QPoint requested);
  void PlaceTarget(QPoint offset);

  QPointer<QWidget> window_;
  QtWindow shown_;  // shown, hidden and focused as any top-level window
  StageHost& host_;
  int margin_;
  Probe probe_;
  const platform::Clock& clock_;
  bool staged_ = false;
  bool decided_ = false;  // known whether moves are obeyed
  QPoint anchor_;         // what left and top read with the target at the centre
  QPoint offset_;

  // Requests since the client area was last seen standing at `origin`.
  struct Watching {
    QPoint origin;
    QPoint stoodAs;  // left and top as they read then, in pixels
    std::uint64_t since = 0;
    bool away = false;  // a request to go elsewhere
    bool back = false;  // a request to stay, or to come back, where it stood
  };
  std::optional<Watching> watch_;
};

// Where a stage puts the results panel: at its top-right, beside the target's reach (the square
// the target can jump about in), or below the reach where beside it the stage would be wider than
// the screen and below it is not too tall. Where neither fits, beside it, and where the stage is
// taller than the screen, as far down its column as the screen starts, the stage being centred.
// Pixels; `frame` is what the window system draws around the stage.
struct StageLayout {
  QSize stage;  // the stage's client size
  QRect panel;  // the panel's place in it
};
inline constexpr int kPanelGapPx = 8;  // grey between the reach and the panel
StageLayout LayOutStage(QSize reach, QSize panel, const QMargins& frame, QSize screen);

// The results window as the game shows and hides it: a toplevel of its own until the target
// window becomes a stage, then a panel inside the stage. Docked, shown means not hidden, whether
// or not the stage is on the screen yet, and moves leave the panel where the stage put it.
class DockableWindow final : public platform::Window {
 public:
  explicit DockableWindow(QWidget* window) : window_(window) {}
  // From now on shown and hidden as `panel`, which takes over the window's shown state.
  void Dock(QWidget* panel, bool shown);
  bool Docked() const { return !panel_.isNull(); }

  float Left() const override;
  float Top() const override;
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  void Move(float left, float top) override;
  bool IsVisible() const override;
  void Show() override;
  void Hide() override;
  void SetFocus() override;

 private:
  QtWindow window_;
  QPointer<QWidget> panel_;
};

}  // namespace platform_qt
