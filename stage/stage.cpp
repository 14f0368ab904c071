// SPDX-License-Identifier: GPL-3.0-or-later
#include "stage/stage.h"

#include <QApplication>
#include <algorithm>

#include "platform/qt/twips.h"

namespace platform_qt {

bool StageFromStart() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
         qEnvironmentVariable("MELTAR_STAGE") == QLatin1String("1");
}

StageWindow::StageWindow(QWidget* window, StageHost& host, int marginPx, Probe probe,
                         const platform::Clock& clock)
    : window_(window),
      shown_(window),
      host_(host),
      margin_(marginPx),
      probe_(std::move(probe)),
      clock_(clock) {}

void StageWindow::Stage() {
  if (staged_ || !window_) return;
  staged_ = decided_ = true;
  watch_.reset();
  anchor_ = window_->pos();
  offset_ = {};
  host_.BecomeStage();
  host_.PlaceTarget(offset_);
}

QPoint StageWindow::Position() const {
  if (staged_) return anchor_ + offset_;
  return window_ ? window_->pos() : QPoint();
}

float StageWindow::Left() const {
  return ToTwips(Position().x());
}
float StageWindow::Top() const {
  return ToTwips(Position().y());
}

void StageWindow::SetLeft(float twips) {
  MoveTo({ToPixels(twips), Position().y()});
}
void StageWindow::SetTop(float twips) {
  MoveTo({Position().x(), ToPixels(twips)});
}
void StageWindow::Move(float left, float top) {
  MoveTo({ToPixels(left), ToPixels(top)});
}

void StageWindow::MoveTo(QPoint position) {
  if (!window_) return;
  if (!staged_) CheckRefusal();
  if (staged_) {
    PlaceTarget(position - anchor_);
    return;
  }
  Watch(position);
  window_->move(position);
}

void StageWindow::PlaceTarget(QPoint offset) {
  // The target stays on the stage, also when a series nested in another swings about a home
  // that is itself displaced.
  offset_ =
      QPoint(std::clamp(offset.x(), -margin_, margin_), std::clamp(offset.y(), -margin_, margin_));
  host_.PlaceTarget(offset_);
}

void StageWindow::Watch(QPoint requested) {
  if (decided_) return;
  if (!watch_) {
    const std::optional<QPoint> at = probe_ ? probe_() : std::nullopt;
    if (!at) {
      decided_ = true;  // nothing to tell by: moves are taken as obeyed
      return;
    }
    watch_ = Watching{*at, window_->pos(), clock_.Ticks()};
  }
  // Where the client area would stand once the frame is at `requested`.
  const QPoint inFrame = window_->geometry().topLeft() - window_->frameGeometry().topLeft();
  if (requested + inFrame == watch_->origin) {
    watch_->back = true;
  } else {
    watch_->away = true;
  }
}

void StageWindow::CheckRefusal() {
  if (decided_ || !watch_ || clock_.Ticks() - watch_->since < kRefusedAfterNs) return;
  const std::optional<QPoint> at = probe_();
  if (!at || *at != watch_->origin) {
    decided_ = true;  // it moved: the window system obeys
    return;
  }
  if (watch_->away && !watch_->back) {
    // Asked to go elsewhere long enough ago, and still where it was: moves are refused. The
    // window stays there as the stage; left and top go on from what they read when it stood
    // there (the game's home), whatever Qt has believed about the position since.
    const QPoint stoodAs = watch_->stoodAs;
    Stage();
    anchor_ = stoodAs;
    return;
  }
  watch_.reset();  // nothing to tell by yet: watch afresh from the next request
}

StageLayout LayOutStage(QSize reach, QSize panel, const QMargins& frame, QSize screen) {
  const QSize beside(reach.width() + kPanelGapPx + panel.width(),
                     std::max(reach.height(), panel.height()));
  const QSize below(std::max(reach.width(), panel.width()),
                    reach.height() + kPanelGapPx + panel.height());
  const auto fits = [&](QSize client) {
    const QSize outer = client.grownBy(frame);
    return outer.width() <= screen.width() && outer.height() <= screen.height();
  };
  if (!fits(beside) && fits(below)) {
    return {below,
            QRect(QPoint(below.width() - panel.width(), reach.height() + kPanelGapPx), panel)};
  }
  // Taller than the screen, the stage is centred and runs off the top and the bottom: the panel
  // comes down its column beside the reach to where the screen starts, in sight.
  const int outerHeight = beside.height() + frame.top() + frame.bottom();
  const int hidden = (outerHeight - screen.height()) / 2 - frame.top();
  const int top = std::clamp(hidden, 0, beside.height() - panel.height());
  return {beside, QRect(QPoint(beside.width() - panel.width(), top), panel)};
}

void DockableWindow::Dock(QWidget* panel, bool shown) {
  panel_ = panel;
  if (panel) panel->setVisible(shown);
}

float DockableWindow::Left() const {
  if (!Docked()) return window_.Left();
  return ToTwips(panel_->mapToGlobal(QPoint(0, 0)).x());
}
float DockableWindow::Top() const {
  if (!Docked()) return window_.Top();
  return ToTwips(panel_->mapToGlobal(QPoint(0, 0)).y());
}

void DockableWindow::SetLeft(float twips) {
  if (!Docked()) window_.SetLeft(twips);
}
void DockableWindow::SetTop(float twips) {
  if (!Docked()) window_.SetTop(twips);
}
void DockableWindow::Move(float left, float top) {
  if (!Docked()) window_.Move(left, top);
}

bool DockableWindow::IsVisible() const {
  if (!Docked()) return window_.IsVisible();
  return !panel_->isHidden();
}

void DockableWindow::Show() {
  if (!Docked()) {
    window_.Show();
    return;
  }
  // Shown inside the stage, it takes no focus: the target keeps it, as beside a window.
  panel_->show();
}

void DockableWindow::Hide() {
  if (!Docked()) {
    window_.Hide();
    return;
  }
  // Hiding a window hands the focus to another; hiding the panel hands it to the target.
  const bool hadFocus = panel_->isAncestorOf(QApplication::focusWidget());
  panel_->hide();
  if (hadFocus) panel_->window()->setFocus(Qt::OtherFocusReason);
}

void DockableWindow::SetFocus() {
  if (!Docked()) {
    window_.SetFocus();
    return;
  }
  panel_->window()->activateWindow();
  panel_->setFocus(Qt::OtherFocusReason);
}

}  // namespace platform_qt
