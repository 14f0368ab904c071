// SPDX-License-Identifier: GPL-3.0-or-later
#include "stage/stage.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <algorithm>

#include "platform/qt/display/platform_names.h"
#include "platform/qt/screen_twips.h"
#include "platform/qt/x11/wm_hints.h"

namespace stage {

using platform_qt::ToPixels;
using platform_qt::ToTwips;

namespace {
constexpr QColor kStageColour(128, 128, 128);
constexpr float kPanelTitleHeight = 300;  // twips, a small title bar's
}  // namespace

bool StageFromStart() {
  return platform_qt::OnWayland() || qEnvironmentVariable("MELTAR_STAGE") == QLatin1String("1");
}

StageWindow::StageWindow(QWidget* window, QWidget* target, DockableWindow& results, int marginPx,
                         Probe probe, const platform::Clock& clock, Answers answers)
    : window_(window),
      target_(target),
      shown_(window),
      results_(results),
      margin_(marginPx),
      probe_(std::move(probe)),
      clock_(clock),
      answers_(std::move(answers)) {
  window->installEventFilter(this);
}

bool StageWindow::Fit(QSize target, const QMargins& frame, QSize screen) {
  frame_ = frame;
  screen_ = screen;
  if (target == targetSize_) {
    Arrange();
    return false;
  }
  targetSize_ = target;
  if (staged_) {
    Arrange();
  } else if (window_) {
    window_->setFixedSize(target);
  }
  PlaceTarget(offset_);
  return true;
}

void StageWindow::Stage() {
  if (staged_ || !window_) return;
  staged_ = decided_ = true;
  watch_.reset();
  anchor_ = window_->pos();
  offset_ = {};
  // The results window moves into the stage, shown or hidden as it was; the target keeps the
  // focus, which a dialog shown inside the window would take.
  results_.Dock(window_);
  window_->setFocus(Qt::OtherFocusReason);
  // A click on the target or the stage takes the keyboard back from the panel, as a click on a
  // window activates it.
  window_->setFocusPolicy(Qt::ClickFocus);
  // Beside the target the pointer is the desktop's, as beside a jumping window, and the stage
  // has a desktop's grey, so the target's edges show.
  window_->unsetCursor();
  QPalette pal = window_->palette();
  pal.setColor(QPalette::Window, kStageColour);
  window_->setPalette(pal);
  if (targetSize_.isValid()) Arrange();
  PlaceTarget(offset_);
}

void StageWindow::Arrange() {
  QWidget* panel = results_.Panel();
  if (!staged_ || !panel || !targetSize_.isValid() || !window_) return;
  // The panel beside the whole square the target can reach at any level, never under it; its
  // place stays free while it is hidden, so the stage never changes size with it.
  const StageLayout layout =
      LayOutStage(targetSize_ + QSize(2 * margin_, 2 * margin_), panel->size(), frame_, screen_);
  window_->setFixedSize(layout.stage);
  panel->setGeometry(layout.panel);
}

bool StageWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_ && e->type() == QEvent::Resize && !staged_ && target_) {
    target_->setGeometry(window_->rect());
  }
  return false;
}

void StageWindow::BeginSeries() {
  if (window_) seriesHome_ = window_->pos();
}

void StageWindow::EndSeries() {
  dx_ = dy_ = 0;
}

void StageWindow::MoveHome(QPoint outer) {
  const QPoint home = seriesHome_ + QPoint(ToPixels(dx_), ToPixels(dy_));
  const QPoint by = outer - home;
  const float left = Left(), top = Top();
  dx_ += ToTwips(by.x());
  dy_ += ToTwips(by.y());
  Move(left, top);
}

QPoint StageWindow::Position() const {
  if (staged_) return anchor_ + offset_;
  return window_ ? window_->pos() : QPoint();
}

float StageWindow::Left() const {
  return ToTwips(Position().x()) - dx_;
}
float StageWindow::Top() const {
  return ToTwips(Position().y()) - dy_;
}

void StageWindow::SetLeft(float twips) {
  MoveTo({ToPixels(twips + dx_), Position().y()});
}
void StageWindow::SetTop(float twips) {
  MoveTo({Position().x(), ToPixels(twips + dy_)});
}
void StageWindow::Move(float left, float top) {
  MoveTo({ToPixels(left + dx_), ToPixels(top + dy_)});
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
  if (watch_ && !watch_->marked) {
    // After the first request watched: what answers it, or a later one, counts.
    if (answers_.mark) answers_.mark();
    watch_->marked = true;
  }
}

void StageWindow::PlaceTarget(QPoint offset) {
  // The target stays on the stage, also when a series nested in another swings about a home
  // that is itself displaced.
  offset_ =
      QPoint(std::clamp(offset.x(), -margin_, margin_), std::clamp(offset.y(), -margin_, margin_));
  if (!target_ || !window_) return;
  if (!staged_) {
    target_->setGeometry(window_->rect());
    return;
  }
  if (!targetSize_.isValid()) return;  // not sized yet: the first fit sizes it
  target_->setGeometry(QRect(QPoint(margin_, margin_) + offset_, targetSize_));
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
    // Not got to yet (a busy window manager): still to be told.
    if (answers_.answered && !answers_.answered()) return;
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

void DockableWindow::Dock(QWidget* stage) {
  if (panel_ || !window_) return;
  QWidget* window = window_;
  const bool shown = window->isVisible();
  // A toplevel that exists is withdrawn first, once the window manager has let it go: taken away
  // before that, a compositor may keep showing its last picture. No native window of its own
  // once in the stage (moving it there destroys the toplevel's): as one it would also make the
  // stage's controls native windows, whose moves leave trails on some XWayland servers.
  if (window->testAttribute(Qt::WA_WState_Created)) platform_qt::Withdraw(window);
  window->setAttribute(Qt::WA_NativeWindow, false);
  panel_ = new QWidget(stage);
  panel_->setObjectName(window->objectName() + QStringLiteral("Panel"));
  // A window's own background, not the stage's grey that it would inherit.
  QPalette face = panel_->palette();
  face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  panel_->setPalette(face);
  panel_->setAutoFillBackground(true);
  panel_->hide();
  // The caption as an active title bar draws it, bar and text in the theme's pair of colours.
  auto* title = new QLabel(window->windowTitle(), panel_);
  title->setObjectName(window->objectName() + QStringLiteral("Title"));
  title->setFont(titleFont_);
  title->setIndent(ToPixels(60));
  title->setAutoFillBackground(true);
  QPalette bar = title->palette();
  bar.setColor(QPalette::Window, bar.color(QPalette::Active, QPalette::Highlight));
  bar.setColor(QPalette::WindowText, bar.color(QPalette::Active, QPalette::HighlightedText));
  title->setPalette(bar);
  title->setGeometry(0, 0, window->width(), ToPixels(kPanelTitleHeight));
  window->setParent(panel_, Qt::Widget);
  // Placed by hand, so that showing it does not centre it over its parent as a dialog.
  window->move(0, title->height());
  panel_->setFixedSize(window->width(), title->height() + window->height());
  window->show();
  panel_->setVisible(shown);
}

float DockableWindow::Left() const {
  if (!Docked()) return shown_.Left();
  return ToTwips(panel_->mapToGlobal(QPoint(0, 0)).x());
}
float DockableWindow::Top() const {
  if (!Docked()) return shown_.Top();
  return ToTwips(panel_->mapToGlobal(QPoint(0, 0)).y());
}

void DockableWindow::SetLeft(float twips) {
  if (!Docked()) shown_.SetLeft(twips);
}
void DockableWindow::SetTop(float twips) {
  if (!Docked()) shown_.SetTop(twips);
}
void DockableWindow::Move(float left, float top) {
  if (!Docked()) shown_.Move(left, top);
}

bool DockableWindow::HasFocus() const {
  if (!Docked()) return window_ && window_->isActiveWindow();
  return panel_->isAncestorOf(QApplication::focusWidget());
}

bool DockableWindow::IsVisible() const {
  if (!Docked()) return shown_.IsVisible();
  return !panel_->isHidden();
}

void DockableWindow::Show() {
  if (!Docked()) {
    shown_.Show();
    return;
  }
  // Shown inside the stage, it takes no focus: the target keeps it, as beside a window.
  panel_->show();
}

void DockableWindow::Hide() {
  if (!Docked()) {
    shown_.Hide();
    return;
  }
  // Hiding a window hands the focus to another; hiding the panel hands it to the target.
  const bool hadFocus = panel_->isAncestorOf(QApplication::focusWidget());
  panel_->hide();
  if (hadFocus) panel_->window()->setFocus(Qt::OtherFocusReason);
}

void DockableWindow::SetFocus() {
  if (!Docked()) {
    shown_.SetFocus();
    return;
  }
  panel_->window()->activateWindow();
  panel_->setFocus(Qt::OtherFocusReason);
}

}  // namespace stage
