// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window as the game moves it. Where the window system does not let a program move
// its windows (native Wayland; an X window manager that ignores the moves) the window stays put
// and becomes a stage: larger than the target by a margin on every side, grey, with the target
// moved inside it by the offsets the game asks of the window, and the results window docked in
// it as a panel.

#include <QFont>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/qt/widgets.h"
#include "platform/window_system.h"

namespace stage {

// Whether the target window is a stage from the start: on Wayland, or when MELTAR_STAGE=1 asks
// for it (for tests and trials on X).
bool StageFromStart();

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
// window becomes a stage, then a panel inside the stage, the window's caption as the panel's
// title above it. Docked, shown means not hidden, whether or not the stage is on the screen yet,
// and moves leave the panel where the stage put it.
class DockableWindow final : public platform::Window {
 public:
  // `titleFont` writes the caption on the panel.
  DockableWindow(QWidget* window, const QFont& titleFont)
      : window_(window), shown_(window), titleFont_(titleFont) {}
  // Takes the window into `stage` as a panel, shown or hidden as the window was.
  void Dock(QWidget* stage);
  bool Docked() const { return !panel_.isNull(); }
  // The panel once docked; nothing before.
  QWidget* Panel() const { return panel_; }
  // Whether the keyboard is in it: in the panel, or in the window while that is active.
  bool HasFocus() const;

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
  QPointer<QWidget> window_;
  platform_qt::QtWindow shown_;  // as a toplevel
  QFont titleFont_;
  QPointer<QWidget> panel_;
};

// Left and top read back as if the window had moved: while a stage, they are a fixed anchor plus
// the target's offset, so the game's home position and its return home come out exactly as with
// a moving window. Moves of the real window are watched until it is known whether the window
// system obeys them; the first refused one turns the window into the stage. While a series runs
// its home can move too: when the screen changes mid-series, the home it jumps about goes where
// the idle window would now stand, and every jump with it.
class StageWindow final : public QObject, public platform::Window {
 public:
  // Where the window system really shows the client area, in logical screen pixels; nothing where
  // it cannot tell, and then moves are taken as obeyed.
  using Probe = std::function<std::optional<QPoint>()>;
  // A move still not done this long after it was asked, and after the window system has
  // answered it, is taken as refused.
  static constexpr std::uint64_t kRefusedAfterNs = 300'000'000;
  // Whether the window system has got to the requests since the last mark; none: at once.
  struct Answers {
    std::function<void()> mark;
    std::function<bool()> answered;
  };

  // `target` is the child of `window` that holds the target's client area; `results` is docked
  // in the stage when it becomes one.
  StageWindow(QWidget* window, QWidget* target, DockableWindow& results, int marginPx, Probe probe,
              const platform::Clock& clock, Answers answers = {});

  // The target's client area as a moving window would have it, the frame the window system
  // draws and the screen's size: a stage is laid out by them. Whether the target's size changed.
  bool Fit(QSize target, const QMargins& frame, QSize screen);
  // The stage from now on, without waiting for a refused move.
  void Stage();
  bool Staged() const { return staged_; }
  // Pixels of stage on each side of the target.
  int Margin() const { return margin_; }
  // The target's offset from the stage's centre, pixels.
  QPoint Offset() const { return offset_; }

  // The outermost series starts from where the window stands; it ends at its home, which from
  // then on is the window's place again.
  void BeginSeries();
  void EndSeries();
  // A home for the series under way whose outer corner is at `outer`, screen pixels: every place
  // the game asks for from now on lies as much further on, and the window goes there at once.
  void MoveHome(QPoint outer);

  float Left() const override;
  float Top() const override;
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  void Move(float left, float top) override;
  bool IsVisible() const override { return shown_.IsVisible(); }
  void Show() override { shown_.Show(); }
  void Hide() override { shown_.Hide(); }
  void SetFocus() override { shown_.SetFocus(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPoint Position() const;  // pixels, as left and top read without the series' shift
  void MoveTo(QPoint position);
  void CheckRefusal();
  void Watch(QPoint requested);
  void PlaceTarget(QPoint offset);
  void Arrange();

  QPointer<QWidget> window_;
  QPointer<QWidget> target_;
  platform_qt::QtWindow shown_;  // shown, hidden and focused as any top-level window
  DockableWindow& results_;
  int margin_;
  Probe probe_;
  const platform::Clock& clock_;
  Answers answers_;
  QSize targetSize_;  // none until fitted
  QMargins frame_;
  QSize screen_;
  bool staged_ = false;
  bool decided_ = false;  // known whether moves are obeyed
  QPoint anchor_;         // what left and top read with the target at the centre
  QPoint offset_;
  QPoint seriesHome_;  // the outer corner when the outermost series started, pixels
  float dx_ = 0;       // twips from there to the series' home now
  float dy_ = 0;

  // Requests since the client area was last seen standing at `origin`.
  struct Watching {
    QPoint origin;
    QPoint stoodAs;  // left and top as they read then, in pixels
    std::uint64_t since = 0;
    bool away = false;  // a request to go elsewhere
    bool back = false;  // a request to stay, or to come back, where it stood
    bool marked = false;  // the window system's answers counted from the first request on
  };
  std::optional<Watching> watch_;
};

}  // namespace stage
