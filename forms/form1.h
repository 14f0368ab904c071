// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window: the face, the holes, the click overlay, the popup menu and Esc. It holds
// the game and loads the results window.

#include <QWidget>
#include <memory>

#include "forms/placement.h"
#include "game/settings.h"
#include "platform/qt/picture_widget.h"
#include "platform/window_system.h"

class QPushButton;

namespace game {
class Game;
}
namespace platform_qt {
class QtEventPump;
}
namespace stage {
class DockableWindow;
class StageWindow;
}  // namespace stage

namespace forms {

class Announcer;
class ClickOverlay;
class Form1Menus;
class Form2;
class Form7;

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
  // What a probe in the test tree reads of the window, by the design's names; a subclass sees
  // nothing else.
  struct Parts {
    game::Game& game;
    platform_qt::QtEventPump& pump;
    stage::StageWindow& window1;     // the target window as the game moves it
    stage::DockableWindow& window2;  // the results window as the game shows it
    Form2& form2;
    Form7* form7;  // the about window while it is open
    Form1Menus& menus;
    QWidget* targetArea;
    platform_qt::PictureWidget& image1;
    platform_qt::PictureWidget& image2;
    platform_qt::PictureArray& image4;
    ClickOverlay& image5;
    QPushButton* command1;
  };
  Parts Inside();

  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Services;

  void BuildControls();
  void SetMousePointer(platform::MousePointer pointer) override;
  void SetMouseIcon(platform::PictureRef picture) override;
  // The outer size and the centre follow the frame the window manager draws; the home follows
  // the screen, except while a series jumps about the old one.
  void Place(WindowPlacement::Cause cause);
  void FitToFrame();
  void FillClientArea();
  void PressEsc();
  bool Staged() const;
  void StartSeries();
  void OpenMenuFromKeyboard();
  void SwitchPane();   // between the target and the results
  void StageAtRest();  // the stage from now on, unless a series is under way

  // Parent of every control, so that on a stage they all move together.
  QWidget* targetArea_ = new QWidget(this);
  platform_qt::PictureWidget* image1_ = nullptr;
  platform_qt::PictureWidget* image2_ = nullptr;
  ClickOverlay* image5_ = nullptr;
  platform_qt::PictureArray image3_{targetArea_, "Image3"};
  // Every hole of the longest series made ahead, so that a shot shows its hole by sizing it.
  platform_qt::PictureArray image4_{targetArea_, "Image4", game::LongestSeries()};
  QPushButton* command1_ = nullptr;
  std::unique_ptr<Form1Menus> menus_;

  Announcer* announcer_ = nullptr;
  std::unique_ptr<Form2> form2_;
  Form7* form7_ = nullptr;

  // What the game sees of the windows.
  std::unique_ptr<stage::DockableWindow> form2Window_;
  std::unique_ptr<stage::StageWindow> form1Window_;

  std::unique_ptr<Services> services_;  // what the game is given besides the controls
  std::unique_ptr<game::Game> game_;

  WindowPlacement* placement_ = nullptr;
  bool loaded_ = false;
  bool unloading_ = false;
  int seriesDepth_ = 0;  // series under way, nested ones included
  bool centreAfterSeries_ = false;
};

}  // namespace forms
