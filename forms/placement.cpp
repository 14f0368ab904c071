// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/qt/x11/frame_extents.h"
#include "platform/qt/screen_twips.h"
#include "platform/qt/x11/window_position.h"

namespace forms {

using platform_qt::ToPixels;
using platform_qt::ToTwips;

QRect DesignScreen() {
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return QRect(0, 0, 1024, 768);
  if (!s->geometry().isEmpty()) return s->geometry();
  if (!s->virtualGeometry().isEmpty()) return s->virtualGeometry();
  // Without any active output X11 still has its root window.
  if (const auto root = platform_qt::X11ScreenArea(); root && !root->isEmpty()) return *root;
  return QRect(0, 0, 1024, 768);
}

WindowPlacement::WindowPlacement(QWidget* window, std::function<void(Cause)> place)
    : QObject(window), window_(window), place_(std::move(place)) {
  window->setScreen(QGuiApplication::primaryScreen());
  window->installEventFilter(this);
  frameWatched_ = platform_qt::WatchFrame(window, [this] { Check(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* s) {
    FollowPrimaryScreen(s);
    if (window_ && window_->isVisible()) place_(Cause::kScreenChanged);
  });
  FollowPrimaryScreen(QGuiApplication::primaryScreen());
}

void WindowPlacement::FollowPrimaryScreen(QScreen* screen) {
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (!screen) return;
  if (window_) window_->setScreen(screen);
  const auto changed = [this] {
    if (window_ && window_->isVisible()) place_(Cause::kScreenChanged);
  };
  connect(screen, &QScreen::geometryChanged, this, changed);
  connect(screen, &QScreen::virtualGeometryChanged, this, changed);
}

qreal WindowPlacement::Ratio() const {
  const qreal ratio = window_ ? window_->devicePixelRatioF() : 1;
  return ratio > 0 ? ratio : 1;
}

void WindowPlacement::SetFrame(const QMargins& device) {
  deviceFrame_ = device;
  const qreal ratio = Ratio();
  frame_ = QMargins(qRound(device.left() / ratio), qRound(device.top() / ratio),
                    qRound(device.right() / ratio), qRound(device.bottom() / ratio));
}

QSizeF WindowPlacement::ExactOuterSize() const {
  if (!window_) return {};
  const qreal ratio = Ratio();
  return QSizeF(window_->width() * ratio + deviceFrame_.left() + deviceFrame_.right(),
                window_->height() * ratio + deviceFrame_.top() + deviceFrame_.bottom()) /
         ratio;
}

QPoint WindowPlacement::CentredOuter() const {
  const QRect screen = DesignScreen();
  const QSize outer = OuterSize();
  // The offset within the screen in twips; the screen's own origin is whole pixels already.
  const float top = (ToTwips(screen.height()) - ToTwips(outer.height())) / 2;
  const float left = (ToTwips(screen.width()) - ToTwips(outer.width())) / 2;
  return {screen.x() + ToPixels(left), screen.y() + ToPixels(top)};
}

void WindowPlacement::MoveOuterTo(QPointF outer, bool toTheDevicePixel) {
  if (!window_) return;
  sentTo_ = outer.toPoint();
  wanted_ = (outer * Ratio()).toPoint();
  wantedExactly_ = toTheDevicePixel;
  retries_ = 3;
  Send(*wanted_);
}

void WindowPlacement::Send(QPoint device) {
  // Once framed, the client area goes exactly where the frame leaves it, to the device pixel.
  if (framed_ && platform_qt::X11MoveOuter(window_, device, deviceFrame_)) return;
  // Qt places by logical pixels.
  const qreal ratio = Ratio();
  const QPoint outer = (QPointF(device) / ratio).toPoint();
  // Not framed yet, where the window manager announces frames: placed by its frame's corner,
  // which such window managers put where asked whatever frame they draw.
  if (framesAnnounced_ && platform_qt::PlaceByFrameCorner(window_, outer)) {
    byFrameCorner_ = true;
    return;
  }
  if (assumed_ && !framesAnnounced_) {
    // Not mapped yet, where the window manager announces no frames: such window managers agree
    // on nothing but the client area, placed by the frame theirs added to a stand-in.
    QPoint client = device + QPoint(deviceFrame_.left(), deviceFrame_.top());
    if (!wantedExactly_) client = EitherCornerOnScreen(client);
    window_->setGeometry(QRect((QPointF(client) / ratio).toPoint(), window_->size()));
    return;
  }
  // Unframed, and off X11, a top-level widget's position is that of its frame.
  window_->move(outer);
}

QPoint WindowPlacement::EitherCornerOnScreen(QPoint client) const {
  // Some of these window managers (weston's XWayland) put the frame's corner where the client
  // area was sent, and let the window move no more once mapped: sent where the frame is whole on
  // the screen either way, where the screen has room for that, and otherwise where it is whole
  // as sent.
  const qreal ratio = Ratio();
  const QRect screen = DesignScreen();
  const QPoint end =
      (QPointF(screen.topLeft() + QPoint(screen.width(), screen.height())) * ratio).toPoint();
  const QSize outer = (QSizeF(window_->size()) * ratio).toSize().grownBy(deviceFrame_);
  const QPoint start = (QPointF(screen.topLeft()) * ratio).toPoint();
  return {std::max(std::min(client.x(), end.x() - outer.width()), start.x() + deviceFrame_.left()),
          std::max(std::min(client.y(), end.y() - outer.height()), start.y() + deviceFrame_.top())};
}

void WindowPlacement::AskFrame() {
  if (!window_ || framed_) return;
  // Known now, while the window manager is idle: asked later it would wait behind its work.
  framesAnnounced_ = platform_qt::FrameExtentsAnnounced();
  if (window_->testAttribute(Qt::WA_WState_Created)) {
    asked_ = platform_qt::AskFrameExtents(window_);
    return;
  }
  // Made only when it is shown, the window is asked for through a stand-in with its flags and
  // size, which is what decides the frame.
  standIn_ = std::make_unique<QWidget>(nullptr, window_->windowFlags());
  standIn_->setFixedSize(window_->size());
  asked_ = platform_qt::AskFrameExtents(standIn_.get());
  if (!asked_) standIn_.reset();
}

void WindowPlacement::AwaitFrame() {
  if (!asked_ || !window_) return;
  asked_ = false;
  // Long enough for a window manager busy with other clients; one that claims to answer and
  // does not costs start-up this much once.
  constexpr auto kBound = std::chrono::milliseconds(250);
  const auto frame = platform_qt::AnsweredFrameExtents(standIn_ ? standIn_.get() : window_.data(),
                                                       std::chrono::steady_clock::now() + kBound);
  standIn_.reset();
  if (!frame) return;
  SetFrame(*frame);
  assumed_ = true;
}

void WindowPlacement::Check() {
  if (!window_ || !window_->isVisible()) return;
  // Until the window manager has mapped it, a window made before it was asked about carries the
  // frame it was answered with, which is not yet a frame drawn: looking then would take an
  // estimate for the truth and correct a place by it.
  const QWindow* handle = window_->windowHandle();
  if (!framed_ && frameWatched_ && !(handle && handle->isExposed())) return;
  const std::optional<QMargins> frame = platform_qt::DeviceFrameMargins(window_);
  if (!frame) return;
  if (!framed_) {
    framed_ = true;
    looksAfterMap_ = kLooksAfterMap;
    // The window was sized and placed for the frame it asked for; if that is the one drawn,
    // there is nothing to correct but a move the window manager did not obey.
    const bool asExpected = assumed_ && *frame == deviceFrame_;
    assumed_ = false;
    SetFrame(*frame);
    if (!asExpected) {
      place_(Cause::kFramed);
      return;
    }
  }
  const qreal ratio = Ratio();
  const QMargins drawn = deviceFrame_;
  SetFrame(*frame);
  TellQtTheFrame(frame_);
  // Compared in device pixels, in which the window manager places.
  const QPoint clientDevice = platform_qt::ClientOriginInDevicePixels(window_).value_or(
      (QPointF(window_->geometry().topLeft()) * ratio).toPoint());
  const QPoint client = (QPointF(clientDevice) / ratio).toPoint();
  const QPoint outerDevice = clientDevice - QPoint(frame->left(), frame->top());
  // Left far off once framed, or taken far away right after the map (sway's puts a window where
  // asked, then in the middle), and standing whole on the screen there, the window has been
  // placed by the window manager instead of where it was sent. A frame partly off the screen is
  // still being placed (KDE's shows a new window at the origin first).
  if (looksAfterMap_ > 0 && sentTo_) {
    --looksAfterMap_;
    const QPoint outer = (QPointF(outerDevice) / ratio).toPoint();
    if (FarOff(outer, *sentTo_) && DesignScreen().contains(QRect(outer, OuterSize())) &&
        refused_) {
      looksAfterMap_ = 0;
      refused_();
    }
  }
  if (*frame != drawn) {
    place_(Cause::kFrameChanged);
  } else if (wanted_) {
    // Placed by Qt before the map, a window stands to the logical pixel only.
    const QPoint off = outerDevice - *wanted_;
    const bool there =
        wantedExactly_ ? off.isNull() : std::abs(off.x()) < ratio && std::abs(off.y()) < ratio;
    if (there || retries_ <= 0) {
      wanted_.reset();
      // Moved past Qt, the window may stand elsewhere than Qt thinks (some window managers
      // report a moved window's place a border's width off), and the game moves it by Qt's
      // idea.
      if (window_->geometry().topLeft() != client)
        platform_qt::TellQtWhereItStands(window_, client);
    } else {
      --retries_;
      Send(*wanted_);
    }
  }
}

bool WindowPlacement::RefusedWhenShown() {
  if (!window_ || !sentTo_ || !window_->isVisible()) return false;
  // The wait ends on the window manager's events; the bound is for one that never takes the
  // window in, and is long, since a busy one that decides late makes the stage after the target
  // has shown, where it may not fit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  if (!platform_qt::AwaitTakenIn(window_, deadline)) return false;
  platform_qt::WindowChanges changes(window_);
  for (;;) {
    const std::optional<QPoint> client = platform_qt::ClientOriginOnScreen(window_);
    if (!client) return false;
    const QMargins frame = platform_qt::FrameMargins(window_).value_or(frame_);
    const QPoint outer = *client - QPoint(frame.left(), frame.top());
    if (!FarOff(outer, *sentTo_)) return false;
    // As in Check: placed elsewhere only once it stands whole on the screen.
    if (DesignScreen().contains(QRect(outer, OuterSize()))) return true;
    if (!changes.Await(deadline)) return false;
  }
}

bool WindowPlacement::FarOff(QPoint outer, QPoint wanted) const {
  const QPoint off = outer - wanted;
  const QSize size = OuterSize();
  return std::abs(off.x()) > size.width() || std::abs(off.y()) > size.height();
}

void WindowPlacement::TellQtTheFrame(const QMargins& frame) {
  // Qt takes the frame into its idea of where the window stands (the frame's position, by which
  // the game moves the window) only when the window is resized. A window mapped at its final
  // size may never be: it is told that size once more whenever Qt's idea lags.
  QWindow* handle = window_->windowHandle();
  if (!handle ||
      window_->geometry().topLeft() - window_->pos() == QPoint(frame.left(), frame.top())) {
    return;
  }
  QResizeEvent same(handle->size(), handle->size());
  QCoreApplication::sendEvent(handle, &same);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Show:
        // Qt maps a window placed once by its frame's corner by that corner ever after: shown
        // again, it is given the corner where the frame stood, not its client area's.
        if (hiddenAt_ && window_->windowHandle()) {
          window_->windowHandle()->setFramePosition(*hiddenAt_);
        }
        hiddenAt_.reset();
        // Shown for the first time, a window has no frame yet, and on X11 the frame watch looks
        // once the window is mapped: looking here would only wait on the X server before the map.
        if (!frameWatched_ || shownBefore_) Check();
        shownBefore_ = true;
        // The frame watch may look before Qt has taken the map in; the first exposure looks too.
        if (QWindow* handle = window_->windowHandle(); frameWatched_ && handle != exposures_) {
          if (exposures_) exposures_->removeEventFilter(this);
          exposures_ = handle;
          if (handle) handle->installEventFilter(this);
        }
        break;
      case QEvent::Hide:
        // A refusal shows in the window manager's placing of a window it maps for the first time.
        // Shown again, the window may stand anywhere until it is placed: no look tells a refusal.
        looksAfterMap_ = 0;
        // Still where it was shown: once withdrawn, where the window manager leaves the client
        // area depends on the window manager.
        if (byFrameCorner_ && framed_) {
          hiddenAt_ = window_->geometry().topLeft() - QPoint(frame_.left(), frame_.top());
        }
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // Off X11 nothing else says when the frame is there. On X11 the frame watch sees the
        // configure notice behind each of these and looks once the event loop is back: looking
        // here too would wait on the X server once more for every jump of the window.
        if (!frameWatched_) Check();
        break;
      default:
        break;
    }
  } else if (watched == exposures_ && event->type() == QEvent::Expose && !framed_) {
    // Looked at once the event loop is back, as the frame watch does.
    QMetaObject::invokeMethod(
        this, [this] { Check(); }, Qt::QueuedConnection);
  }
  return false;
}

}  // namespace forms
