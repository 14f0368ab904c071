// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window as the tests and benchmarks look into it: its controls, its windows and its
// game by the design's names, read from the members the window keeps for a subclass.

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtGlobal>

#include "forms/click_overlay.h"
#include "forms/form1.h"
#include "forms/form2.h"

// A control of the results or about window by its design name; a window without it ends the test.
template <typename T>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (!control) qFatal("%s has no %s", qPrintable(window.objectName()), name);
  return control;
}

class Form1Probe final : public forms::Form1 {
 public:
  game::Game& GameLogic() { return *game_; }
  forms::Form2& Results() { return *form2_; }
  QMenu& PopupMenu() { return *mnuGame_; }
  platform_qt::PictureWidget& Image1() { return *image1_; }
  platform_qt::PictureWidget& Image2() { return *image2_; }
  platform_qt::PictureArray& Image4() { return image4_; }
  forms::ClickOverlay& Image5() { return *image5_; }
  QAction* MnuGameRez() const { return mnuGameRez_; }
  QAction* MnuGameSound() const { return mnuGameSound_; }
  QPushButton* Command1() const { return command1_; }
  platform_qt::QtEventPump& Pump() { return pump_; }
  // The window as the game moves it, and the widget that holds the target's client area: the
  // whole client area of a moving window, the middle of a stage.
  stage::StageWindow& Window1() { return *form1Window_; }
  QWidget* TargetArea() const { return targetArea_; }
  // On a stage, the results window's panel; nothing otherwise.
  QWidget* ResultsPanel() const { return form2Window_->Panel(); }
  // The about window while it is open.
  forms::Form7* About() const { return form7_; }
  QTextEdit* ResultsLog() { return Control<QTextEdit>(*form2_, "Text1"); }
  QPushButton* ResultsOk() { return Control<QPushButton>(*form2_, "Command1"); }
};
