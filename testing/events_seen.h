// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the events of the given types that reach a widget, after every filter of the
// application's has had its say.

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <vector>

class EventsSeen final : public QObject {
 public:
  EventsSeen(QWidget* widget, std::initializer_list<QEvent::Type> types) : types_(types) {
    widget->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (std::find(types_.begin(), types_.end(), event->type()) != types_.end()) ++count;
    return false;
  }

 private:
  std::vector<QEvent::Type> types_;
};
