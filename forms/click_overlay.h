// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transparent overlay over the whole target: it takes every mouse press, and during a series
// it draws the pointer picture itself, inverting what lies beneath, since X11 pointers cannot
// invert.

#include <QPoint>
#include <functional>
#include <memory>

#include "platform/qt/picture_widget.h"

namespace forms {

class ClickOverlay final : public platform_qt::PictureWidget {
  Q_OBJECT
 public:
  // Button and held keys as the game's codes (game/mouse.h), and x and y in twips.
  using Press = std::function<void(std::int16_t, std::int16_t, float, float)>;
  ClickOverlay(QWidget* parent, Press press);

  // With the crosshair on, the system pointer is hidden over the overlay and the pointer picture
  // is drawn in its place.
  void SetCrosshair(bool on);
  // The pointer picture, painted into a 32 x 32 cell whose (15, 15) is the pointer's hot spot.
  void SetPointerPicture(std::shared_ptr<const platform_qt::QtPicture> picture);
  bool Crosshair() const { return crosshair_; }

 protected:
  // The pointer stays where it is on the screen while the window, or the target inside a stage,
  // jumps under it.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowPointer();  // the pointer may have moved relative to the overlay
  void MoveCrossTo(QPoint pos, bool inside);
  QRect CrossRect(QPoint hot) const;

  Press press_;
  std::shared_ptr<const platform_qt::QtPicture> pointer_;
  bool crosshair_ = false;
  bool inside_ = false;
  QPoint hot_;
};

}  // namespace forms
