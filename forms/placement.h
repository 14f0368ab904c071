// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the three windows stand: on the primary screen, by their outer frames. A window's frame
// is known only once the window manager has drawn it, and the screen may change while the game
// runs, so each window is placed again when either happens.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QWidget;
class QWindow;

namespace forms {

// The whole primary screen, offset included, not its work area; the virtual desktop where the
// screen reports no area (as with no active output).
QRect DesignScreen();

// Keeps one top-level window placed by its owner's rule.
class WindowPlacement final : public QObject {
 public:
  enum class Cause {
    kFramed,        // the window manager has framed the window for the first time
    kFrameChanged,  // the frame changed shape later
    kScreenChanged  // the primary screen, or its geometry, changed
  };
  // `place` runs on each cause while the window is shown. Construct before the window's native
  // window exists, so it opens on the primary screen.
  WindowPlacement(QWidget* window, std::function<void(Cause)> place);

  // The frame as last seen; no margins until the window is framed.
  QMargins Frame() const { return frame_; }
  // The outer size with the frame as last seen; exact, where a frame's device pixels make a
  // fraction of a logical one (a border of one at a scale of 2), and rounded.
  QSizeF ExactOuterSize() const;
  QSize OuterSize() const { return ExactOuterSize().toSize(); }
  // Puts the outer top-left corner at `outer`, in logical screen pixels: to the logical pixel, or
  // `toTheDevicePixel` (a corner flush with the screen's edge, at any scale).
  void MoveOuterTo(QPointF outer, bool toTheDevicePixel = false);
  // Where the outer top-left corner centres the window on the design screen: the whole screen,
  // not the work area, worked out in single-precision twips and not clamped, so a screen smaller
  // than the window gives a negative position.
  QPoint CentredOuter() const;
  void Centre() { MoveOuterTo(CentredOuter()); }
  // Looks at the frame again; the window's owner calls it when it is shown.
  void Check();
  // From now on `refused` runs when the window manager, framing the window, leaves or takes it
  // nowhere near where it was sent: farther off than its own outer size, which no clamping to a
  // work area or a border's width explains.
  void WhenRefused(std::function<void()> refused) { refused_ = std::move(refused); }
  // Just shown: waits (bounded) until the window manager has shown the window where it was
  // sent, or whole on the screen elsewhere, which is a refusal; answers whether it was.
  bool RefusedWhenShown();
  // Before the first show, with the native window and its hints in place: asks the window
  // manager for the frame it will draw, so that the window is mapped at its final geometry.
  // AwaitFrame takes the answer as the frame, waiting at most a bounded time; where none comes
  // the frame stays unknown until the window is framed, as without asking.
  void AskFrame();
  void AwaitFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowPrimaryScreen(QScreen* screen);
  void Send(QPoint device);
  void TellQtTheFrame(const QMargins& frame);
  // Takes a frame read in device pixels as the frame.
  void SetFrame(const QMargins& device);
  qreal Ratio() const;
  // Where to send the client area, in device pixels, of a window placed by it before the map.
  QPoint EitherCornerOnScreen(QPoint client) const;
  // Farther off than its own outer size, which no clamping to a work area explains.
  bool FarOff(QPoint outer, QPoint wanted) const;

  QPointer<QWidget> window_;
  std::function<void(Cause)> place_;
  std::function<void()> refused_;
  QPointer<QScreen> screen_;
  QMargins frame_;
  QMargins deviceFrame_;  // the same in the X server's pixels
  bool framed_ = false;
  bool asked_ = false;                // the frame was asked for before the first map
  std::unique_ptr<QWidget> standIn_;  // asked for in its place
  bool framesAnnounced_ = false;      // by the window manager, as it said when asked
  bool assumed_ = false;              // frame_ is the answer to that, not yet seen drawn
  bool frameWatched_ = false;         // told of the window system's own frame events
  bool shownBefore_ = false;
  bool byFrameCorner_ = false;      // placed before its first map by its frame's corner
  std::optional<QPoint> hiddenAt_;  // such a window's outer corner when last hidden
  QPointer<QWindow> exposures_;     // the native window, whose exposure ends a wait for the frame
  // Where the outer corner was last sent (device pixels), until the window stands there: a window
  // manager busy framing a new window may drop a move, which is then asked for again, a few
  // times at most.
  std::optional<QPoint> wanted_;
  bool wantedExactly_ = false;  // to the device pixel, not within a logical one
  int retries_ = 0;
  // Where the window was last sent, and how many more looks after its first map tell a refusal
  // by it: a user may drag the window anywhere later, but not in the first moments.
  std::optional<QPoint> sentTo_;
  static constexpr int kLooksAfterMap = 6;
  int looksAfterMap_ = 0;
};

}  // namespace forms
