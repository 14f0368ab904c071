// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A player's left button on the target window during real series: one press on the click overlay
// every tick of a precise timer while the game shoots, each released at the next tick. Presses
// go to the overlay as the window system would deliver them, so its own delivery is left out.

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

#include "game/game.h"

namespace bench {

class Clicker {
 public:
  struct Steps {
    // After the last press is released: false keeps this tick from pressing (a shot not yet
    // seen through).
    std::function<bool()> settle = [] { return true; };
    // Where to press, in the overlay's coordinates, given its middle (the face's centre).
    std::function<QPointF(QPointF centre)> aim = [](QPointF centre) { return centre; };
    // Just before the press is sent, then just after it with whether it made a shot.
    std::function<void()> pressing = [] {};
    std::function<void(bool shot)> pressed = [](bool) {};
  };

  Clicker(const game::Game& game, QWidget& overlay, int intervalMs, Steps steps)
      : game_(game), overlay_(overlay), steps_(std::move(steps)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }

  void Start() { timer_.start(); }
  void Stop() { timer_.stop(); }

 private:
  void Tick() {
    const QPointF centre(overlay_.width() / 2.0, overlay_.height() / 2.0);
    if (!released_) {
      Send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
      released_ = true;
    }
    if (!steps_.settle() || !game_.Shooting()) return;
    const QPointF at = steps_.aim(centre);
    const int before = game_.State().ShotCount;
    steps_.pressing();
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    released_ = false;
    steps_.pressed(game_.State().ShotCount != before);
  }

  void Send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, overlay_.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&overlay_, &e);
  }

  const game::Game& game_;
  QWidget& overlay_;
  Steps steps_;
  QTimer timer_;
  bool released_ = true;
};

}  // namespace bench
