// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/click_overlay.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "game/mouse.h"
#include "pictures/pictures.h"
#include "platform/qt/screen_twips.h"

namespace forms {

// Keeps a crosshair picture under the pointer and turns mouse presses into calls of the press
// callback. Mouse events, and moves of the parent or its window, lead to MoveCrossTo, which
// records the pointer's place and asks for repaints; paintEvent later draws from that stored
// state.
ClickOverlay::ClickOverlay(QWidget* parent, Press press)
    : PictureWidget(parent, QStringLiteral("Image5")), press_(std::move(press)) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  parent->installEventFilter(this);
  parent->window()->installEventFilter(this);
}

bool ClickOverlay::eventFilter(QObject*, QEvent* e) {
  if (e->type() == QEvent::Move && crosshair_) FollowPointer();
  // False lets the watched widget still handle its own event.
  return false;
}

void ClickOverlay::SetCrosshair(bool on) {
  if (on == crosshair_) return;
  // Off, only where it was drawn needs repainting: no asking the window system where the pointer
  // is, a round trip that the last shot of a series would wait on.
  if (!on) update(CrossRect(hot_));
  crosshair_ = on;
  setCursor(on ? Qt::BlankCursor : Qt::ArrowCursor);
  if (!on) return;
  FollowPointer();
  // MoveCrossTo asks for no repaint when place and presence are unchanged, so the first drawing is
  // requested here.
  update(CrossRect(hot_));
}

void ClickOverlay::FollowPointer() {
  const QPoint pos = mapFromGlobal(QCursor::pos());
  // Being within the rectangle is not enough: another window may cover the overlay there.
  MoveCrossTo(pos, rect().contains(pos) && underMouse());
}

void ClickOverlay::SetPointerPicture(std::shared_ptr<const platform_qt::QtPicture> picture) {
  pointer_ = std::move(picture);
  if (crosshair_) update(CrossRect(hot_));
}

QRect ClickOverlay::CrossRect(QPoint hot) const {
  const QPoint hotSpot(pictures::kCrosshairHotSpot, pictures::kCrosshairHotSpot);
  // With a hot spot of 15 and a size of 32, a pointer at (100, 100) gives a cell from (85, 85) to
  // (115 + 1, 115 + 1) inclusive.
  return QRect(hot - hotSpot, QSize(pictures::kCrosshairSize, pictures::kCrosshairSize));
}

void ClickOverlay::MoveCrossTo(QPoint pos, bool inside) {
  if (pos == hot_ && inside == inside_) return;
  // Must come before hot_ changes, or the old cross would stay on screen.
  if (crosshair_) update(CrossRect(hot_));
  hot_ = pos;
  inside_ = inside;
  if (crosshair_) update(CrossRect(hot_));
}

void ClickOverlay::mousePressEvent(QMouseEvent* event) {
  std::int16_t button = 0;
  switch (event->button()) {
    case Qt::LeftButton:
      button = game::kLeftButton;
      break;
    case Qt::RightButton:
      button = game::kRightButton;
      break;
    case Qt::MiddleButton:
      button = game::kMiddleButton;
      break;
    default:
      return;
  }
  // Held keys combine as bits, so Shift and Ctrl together set both masks.
  std::int16_t shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= game::kShiftMask;
  if (event->modifiers() & Qt::ControlModifier) shift |= game::kCtrlMask;
  if (event->modifiers() & Qt::AltModifier) shift |= game::kAltMask;
  const QPointF p = event->position();
  MoveCrossTo(p.toPoint(), true);
  press_(button, shift, platform_qt::ToTwips(p.x()), platform_qt::ToTwips(p.y()));
}

void ClickOverlay::mouseMoveEvent(QMouseEvent* event) {
  MoveCrossTo(event->position().toPoint(), true);
}

void ClickOverlay::leaveEvent(QEvent*) {
  // The place is kept; only presence changes, which clears the cell last drawn.
  MoveCrossTo(hot_, false);
}

void ClickOverlay::paintEvent(QPaintEvent*) {
  if (!crosshair_ || !inside_ || !pointer_) return;
  QPainter p(this);
  pointer_->Paint(p, CrossRect(hot_));
}

}  // namespace forms
