// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window as the tests and benchmarks look into it: its controls, its windows and its
// game by the design's names, read from the parts the window shows a subclass.

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtGlobal>

#include "forms/click_overlay.h"
#include "forms/form1.h"
#include "forms/form1_menus.h"
#include "forms/form2.h"
#include "game/game.h"
#include "platform/qt/event_pump.h"
#include "stage/stage.h"

// A control of the results or about window by its design name; a window without it ends the test.
template <typename T>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (!control) qFatal("%s has no %s", qPrintable(window.objectName()), name);
  return control;
}

class Form1Probe final : public forms::Form1 {
 public:
  game::Game& GameLogic() { return Inside().game; }
  forms::Form2& Results() { return Inside().form2; }
  QMenu& PopupMenu() { return *Inside().menus.mnuGame_; }
  platform_qt::PictureWidget& Image1() { return Inside().image1; }
  platform_qt::PictureWidget& Image2() { return Inside().image2; }
  platform_qt::PictureArray& Image4() { return Inside().image4; }
  forms::ClickOverlay& Image5() { return Inside().image5; }
  QAction* MnuGameRez() { return Inside().menus.mnuGameRez_; }
  QAction* MnuGameSound() { return Inside().menus.mnuGameSound_; }
  QPushButton* Command1() { return Inside().command1; }
  platform_qt::QtEventPump& Pump() { return Inside().pump; }
  // The window as the game moves it, and the widget that holds the target's client area: the
  // whole client area of a moving window, the middle of a stage.
  stage::StageWindow& Window1() { return Inside().window1; }
  QWidget* TargetArea() { return Inside().targetArea; }
  // On a stage, the results window's panel; nothing otherwise.
  QWidget* ResultsPanel() { return Inside().window2.Panel(); }
  // The about window while it is open.
  forms::Form7* About() { return Inside().form7; }
  QTextEdit* ResultsLog() { return Control<QTextEdit>(Inside().form2, "Text1"); }
  QPushButton* ResultsOk() { return Control<QPushButton>(Inside().form2, "Command1"); }
};
