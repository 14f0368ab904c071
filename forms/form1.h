// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window: the face, the holes, the click overlay, the popup menu and Esc. It holds
// the game and loads the results window.

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "forms/placement.h"
#include "game/game.h"
#include "platform/qt/app_info.h"
#include "platform/qt/event_pump.h"
#include "platform/qt/file_lookup.h"
#include "platform/qt/picture_widget.h"
#include "stage/stage.h"
#include "platform/qt/widgets.h"
#include "platform/random.h"
#include "sound/sound_cue_player.h"

namespace forms {

class Announcer;
class Form2;
class Form7;
class ClickOverlay;

class Form1 : public QWidget, private platform::Pointer {
  Q_OBJECT
 public:
  Form1();
  ~Form1() override;

  // The start-up sequence; the caller shows the window afterwards.
  void Load();

  // Unloads every loaded window, the last loaded first, and ends the program.
  void Unload();

 public slots:
  void OpenAbout();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void SetMousePointer(platform::MousePointer pointer) override;
  void SetMouseIcon(platform::PictureRef picture) override;
  // The outer size and the centre follow the frame the window manager draws; the home follows
  // the screen, except while a series jumps about the old one.
  void Place(WindowPlacement::Cause cause);
  void FitToFrame();
  void FillClientArea();
  void PressEsc();
  bool Staged() const { return form1Window_ && form1Window_->Staged(); }
  void StartSeries();
  void OpenMenuFromKeyboard();
  void SwitchPane();  // between the target and the results

  static int LongestSeries();  // shots in the longest series

 protected:
  // The controls, windows and services: a subclass in the test tree looks at them by name.
  // Parent of every control, so that on a stage they all move together.
  QWidget* targetArea_ = new QWidget(this);
  platform_qt::PictureWidget* image1_ = nullptr;
  platform_qt::PictureWidget* image2_ = nullptr;
  ClickOverlay* image5_ = nullptr;
  platform_qt::PictureArray image3_{targetArea_, "Image3"};
  // Every hole of the longest series made ahead, so that a shot shows its hole by sizing it.
  platform_qt::PictureArray image4_{targetArea_, "Image4", LongestSeries()};
  QPushButton* command1_ = nullptr;
  std::vector<QShortcut*> resultsKeys_;  // F6 in the results window

  QMenu* mnuGame_ = nullptr;
  QMenu* mnuCancel_ = nullptr;
  QAction* mnuGameStart_ = nullptr;
  std::array<QAction*, 3> mnuGameSery1_{};
  std::array<QAction*, 3> mnuGameLevel1_{};
  QAction* mnuGameSound_ = nullptr;
  QAction* mnuGameRez_ = nullptr;
  QAction* mnuGameAbout_ = nullptr;
  QAction* mnuGameExit_ = nullptr;
  QAction* mnuCancel1_ = nullptr;

  Announcer* announcer_ = nullptr;
  std::unique_ptr<Form2> form2_;
  Form7* form7_ = nullptr;

  // What the game sees of the windows.
  std::unique_ptr<stage::DockableWindow> form2Window_;
  std::unique_ptr<stage::StageWindow> form1Window_;
  std::array<std::unique_ptr<platform_qt::QtCheckItem>, 3> seryChecks_;
  std::array<std::unique_ptr<platform_qt::QtCheckItem>, 3> levelChecks_;
  std::unique_ptr<platform_qt::QtCheckItem> soundCheck_;
  std::unique_ptr<platform_qt::QtCheckItem> rezCheck_;
  std::unique_ptr<platform_qt::QtPopupMenu> popup_;

  platform_qt::QtEventPump pump_;
  platform::SystemClock clock_;
  platform::ClockSeededRandom random_{clock_};
  platform_qt::QtFileLookup files_;
  sound::SoundCuePlayer sound_;
  platform_qt::QtAppInfo app_;
  std::unique_ptr<game::Game> game_;

  WindowPlacement* placement_ = nullptr;
  bool loaded_ = false;
  bool unloading_ = false;
  int seriesDepth_ = 0;  // series under way, nested ones included
  bool centreAfterSeries_ = false;
};

}  // namespace forms
