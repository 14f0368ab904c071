// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include "forms/accessibility.h"
#include "forms/click_overlay.h"
#include "forms/control_pictures.h"
#include "forms/design.h"
#include "forms/form1_menus.h"
#include "forms/form2.h"
#include "forms/form7.h"
#include "game/game.h"
#include "game/settings.h"
#include "pictures/pictures.h"
#include "platform/clock.h"
#include "platform/qt/app_info.h"
#include "platform/qt/event_pump.h"
#include "platform/qt/file_lookup.h"
#include "platform/qt/input_block.h"
#include "platform/qt/popup_focus.h"
#include "platform/qt/screen_twips.h"
#include "platform/qt/x11/close_requests.h"
#include "platform/qt/x11/move_answers.h"
#include "platform/qt/x11/popup_grab.h"
#include "platform/qt/x11/window_position.h"
#include "platform/random.h"
#include "sound/sound_cue_player.h"
#include "stage/stage.h"

namespace forms {

namespace {
using platform_qt::ToPixels;
using platform_qt::ToTwips;

// Design sizes, twips.
constexpr float kDesignClientWidth = 11700, kDesignClientHeight = 8040;
constexpr float kTargetSize = 6135;

}  // namespace

// What the game is given besides the controls.
struct Form1::Services {
  platform_qt::QtEventPump pump;
  platform::SystemClock clock;
  platform::ClockSeededRandom random{clock};
  platform_qt::QtFileLookup files;
  sound::SoundCuePlayer sound;
  platform_qt::QtAppInfo app;
};

Form1::Form1() : services_(std::make_unique<Services>()) {
  InstallAccessibility();
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Мельтар "));
  setWindowIcon(pictures::ProgramIcon());
  // Every flag before the first show: changing them later recreates the window. Topmost is
  // asked for here, before anything else the window does.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  targetArea_->setObjectName("TargetArea");
  // White of its own, so that on a stage the target's client area stands out from the stage.
  targetArea_->setAutoFillBackground(true);
  targetArea_->setPalette(pal);
  setFixedSize(ToPixels(kDesignClientWidth), ToPixels(kDesignClientHeight));
  placement_ = new WindowPlacement(this, [this](WindowPlacement::Cause c) { Place(c); });
  // The window manager works out the frame while the controls, the menus and the results window
  // are made; the start-up sequence takes the answer before sizing the window.
  placement_->AskFrame();
  // In the target window, where the focus stays while a series is shot.
  announcer_ = new Announcer(this);
  // Made first, so that its frame is asked for as early too.
  // Where the window manager will not put the results window in its corner, it would not move
  // the target either: the target window is a stage at once, not at the first series' jump.
  form2_ = std::make_unique<Form2>(
      [this] { game_->HideResults(); }, *announcer_,
      [this] { QMetaObject::invokeMethod(this, &Form1::StageAtRest, Qt::QueuedConnection); },
      [this] { SwitchPane(); });

  BuildControls();
  menus_ = std::make_unique<Form1Menus>(
      this, Form1Menus::Commands{[this] { StartSeries(); }, [this] { OpenAbout(); }});

  // On a stage the results window's caption is a small title bar's.
  form2Window_ = std::make_unique<stage::DockableWindow>(form2_.get(), DesignFont(8.25, true));
  // Stage on each side of the target: the largest jump of any level.
  auto answers = std::make_shared<platform_qt::MoveAnswers>(this);
  form1Window_ = std::make_unique<stage::StageWindow>(
      this, targetArea_, *form2Window_, ToPixels(game::WidestJump()),
      [this] { return platform_qt::ClientOriginOnScreen(this); }, services_->clock,
      stage::StageWindow::Answers{[answers] { answers->Mark(); },
                                  [answers] { return answers->Answered(); }});

  const Form1Menus& m = *menus_;
  game_ = std::make_unique<game::Game>(
      game::Controls{
          .Form1 = *form1Window_,
          .Form1Pointer = *this,
          .Form2 = *form2Window_,
          .Text1 = *form2_,
          .Image1 = *image1_,
          .Image2 = *image2_,
          .Image5 = *image5_,
          .Image3 = image3_,
          .Image4 = image4_,
          .mnuGameSery1 = {m.seryChecks_[0].get(), m.seryChecks_[1].get(), m.seryChecks_[2].get()},
          .MnuGameLevel1 = {m.levelChecks_[0].get(), m.levelChecks_[1].get(),
                            m.levelChecks_[2].get()},
          .MnuGameSound = *m.soundCheck_,
          .MnuGameRez = *m.rezCheck_,
          .MnuGame = *m.popup_},
      game::Services{services_->pump, services_->random, services_->files, services_->sound,
                     services_->app});
  menus_->Attach(*game_);
}

Form1::Parts Form1::Inside() {
  return {*game_,      services_->pump, *form1Window_, *form2Window_, *form2_,  form7_,   *menus_,
          targetArea_, *image1_,        *image2_,      image4_,       *image5_, command1_};
}

bool Form1::Staged() const {
  return form1Window_ && form1Window_->Staged();
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  // Created back to front: the face, the stores, the hole template, then the overlay on top.
  image1_ = new platform_qt::PictureWidget(targetArea_, "Image1");
  image1_->Place(0, 0, kTargetSize, kTargetSize);

  const float storeTops[3] = {780, 2220, 3660};
  for (int i = 0; i < 3; ++i) {
    image3_.Load(i);
    image3_.Element(i).Place(9240, storeTops[i], 1515, 1395);
    image3_.Element(i).SetPicture(FacePicture(i));
  }
  // The design picture of the target is the level-0 face itself.
  image1_->SetPicture(image3_.Element(0).GetPicture());

  image4_.Load(0);
  image4_.Element(0).Place(9240, 5100, 1530, 1425);
  image4_.Element(0).SetPicture(HolePicture());

  image2_ = new platform_qt::PictureWidget(targetArea_, "Image2");
  image2_->Place(9360, 240, 480, 480);
  image2_->SetPicture(CrosshairPicture());

  command1_ = new QPushButton(QStringLiteral("Отмена"), targetArea_);
  command1_->setObjectName("Command1");
  command1_->setGeometry(ToPixels(10020), ToPixels(360), ToPixels(1095), ToPixels(375));
  command1_->setFocusPolicy(Qt::NoFocus);
  connect(command1_, &QPushButton::clicked, this, [this] { game_->CancelShooting(); });
  // The window's cancel button: Esc presses it.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, &Form1::PressEsc);
  // The menu key reaches the window as a context-menu request; Shift+F10 does not everywhere.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, &Form1::OpenMenuFromKeyboard);
  // F6 goes to the results window and back, as it goes between a program's panes, so that its
  // log can be read from the keyboard; Shift+F6 as well.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, &Form1::SwitchPane);

  image5_ = new ClickOverlay(targetArea_,
                             [this](std::int16_t button, std::int16_t shift, float x, float y) {
                               game_->TargetMouseDown(button, shift, x, y);
                             });
  image5_->Place(0, 0, kTargetSize, kTargetSize);
  // The keyboard's place in the target window: without one, the focus stays on the popup menu
  // once it has closed, and the menu key's request goes to the hidden menu.
  image5_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(image5_);
}

void Form1::PressEsc() {
  // On a stage the results panel shares the window: Esc there is the results window's own.
  if (form2Window_->Docked() && form2Window_->HasFocus()) {
    form2_->reject();
  } else {
    command1_->click();
  }
}

void Form1::SwitchPane() {
  // Never during a series: the next click must still be a shot.
  if (game_->Shooting() || !form2Window_->IsVisible()) return;
  if (form2Window_->HasFocus()) {
    activateWindow();
    image5_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!form2Window_->Docked()) form2_->activateWindow();
  form2_->FocusOk();
}

void Form1::StageAtRest() {
  if (loaded_ && !unloading_ && seriesDepth_ == 0) form1Window_->Stage();
}

void Form1::Load() {
  platform_qt::KeepPopupsThroughGrabbedFocusMoves();
  platform_qt::KeepWindowsActiveUnderPopups();
  platform_qt::ObeyCloseWhileBlocked(this, [this] {
    Unload();
    hide();
  });
  // The answer for this window is taken now, before the results window is shown: once it is,
  // the window manager and the X server are busy framing it, and every question waits behind.
  placement_->AwaitFrame();
  // A stage holds the results window from the start: it never shows as a toplevel of its own.
  if (stage::StageFromStart()) form1Window_->Stage();
  form2_->Load();
  form2Window_->Show();
  // Known before the target window is first shown, it is a stage from its first map, and the
  // window manager places it as one, whole on the screen where it fits.
  if (!Staged() && form2_->KeptFromCorner()) form1Window_->Stage();
  game_->FindSoundFiles();
  // Decoded as soon as the windows are up, so that the first shot sounds at once while start-up
  // waits on no cue file; without cue files no audio is touched at all.
  QMetaObject::invokeMethod(
      this,
      [this] {
        for (int k = 1; k <= 2; ++k) {
          if (!game_->SoundFile(k).empty()) services_->sound.Preload(game_->SoundFile(k));
        }
      },
      Qt::QueuedConnection);
  SetMousePointer(platform::MousePointer::kDefault);
  // The outer size is the target picture's. Where the window manager did not say beforehand
  // which frame it draws, the frame counts as nothing until it has framed the window, and the
  // placement corrects size and centre then.
  FitToFrame();
  placement_->Centre();
  FillClientArea();
  game_->StartUp();
  image5_->setFocus(Qt::OtherFocusReason);
  loaded_ = true;
}

void Form1::FillClientArea() {
  image1_->SetWidth(ToTwips(targetArea_->width()));
  image1_->SetHeight(ToTwips(targetArea_->height()));
  image5_->SetWidth(image1_->Width());
  image5_->SetHeight(image1_->Height());
  image5_->BringToFront();
}

void Form1::FitToFrame() {
  // Whatever the frame's shape (title bar only, borders, nothing at all), the outer size is the
  // target's in both directions.
  const QMargins frame = placement_->Frame();
  const QSize client(ToPixels(kTargetSize) - frame.left() - frame.right(),
                     ToPixels(kTargetSize) - frame.top() - frame.bottom());
  // A stage is larger by its margins and holds the results panel beside them.
  if (!form1Window_->Fit(client, frame, DesignScreen().size()) || !loaded_) return;
  FillClientArea();
  game_->UpdateTargetCenter();
}

void Form1::Place(WindowPlacement::Cause cause) {
  if (!loaded_ || unloading_) return;
  FitToFrame();
  // A frame that changes shape after the first one (window managers decorate in steps) counts
  // as the real frame arriving. A series jumps about the home it started from and comes back to
  // it; only then is the target centred again.
  if (seriesDepth_ == 0) {
    placement_->Centre();
    return;
  }
  centreAfterSeries_ = true;
  if (cause != WindowPlacement::Cause::kScreenChanged) return;
  // A new screen cannot wait for the series' end: the stage goes to its new place, a moving
  // window's home with every jump about it.
  if (form1Window_->Staged()) {
    placement_->Centre();
    return;
  }
  form1Window_->MoveHome(placement_->CentredOuter());
}

void Form1::StartSeries() {
  if (seriesDepth_ == 0) form1Window_->BeginSeries();
  ++seriesDepth_;
  game_->StartShooting();
  --seriesDepth_;
  if (seriesDepth_ > 0 || unloading_) return;
  form1Window_->EndSeries();
  if (centreAfterSeries_) {
    centreAfterSeries_ = false;
    placement_->Centre();
  }
}

void Form1::contextMenuEvent(QContextMenuEvent* e) {
  // The mouse opens the menu through the game's own right-click rule.
  if (e->reason() == QContextMenuEvent::Keyboard) OpenMenuFromKeyboard();
}

void Form1::OpenMenuFromKeyboard() {
  // At the target's centre, as no pointer says where; never during a series, as with the mouse.
  if (game_->Shooting()) return;
  platform_qt::ExecKeyboardPopup(*menus_->mnuGame_,
                                 targetArea_->mapToGlobal(targetArea_->rect().center()));
}

void Form1::SetMousePointer(platform::MousePointer pointer) {
  const bool custom = pointer == platform::MousePointer::kCustom;
  if (custom && !Staged()) {
    setCursor(Qt::BlankCursor);
  } else {
    unsetCursor();
  }
  image5_->SetCrosshair(custom);
}

void Form1::SetMouseIcon(platform::PictureRef picture) {
  // The overlay draws the pointer, as X11 pointers cannot invert what is under them.
  image5_->SetPointerPicture(std::dynamic_pointer_cast<const platform_qt::QtPicture>(picture));
}

void Form1::OpenAbout() {
  // Where windows cannot be placed or stacked, the about window belongs to the stage, so that it
  // opens over it rather than anywhere behind it.
  Form7 about(windowIcon(), Staged() ? this : nullptr);
  form7_ = &about;
  about.Load();
  platform_qt::ExecKeepingCloseRequests(about);
  form7_ = nullptr;
}

void Form1::closeEvent(QCloseEvent* e) {
  e->accept();
  Unload();
}

void Form1::Unload() {
  if (unloading_) return;
  unloading_ = true;
  // A wobble still on the stack unwinds without touching the windows again.
  services_->pump.Stop();
  std::vector<QWidget*> loaded{this, form2_.get()};
  if (form7_) loaded.push_back(form7_);
  for (int i = static_cast<int>(loaded.size()) - 1; i >= 1; --i) {
    if (loaded[i] == form7_) {
      form7_->done(0);
    } else {
      loaded[i]->hide();
    }
  }
  // Objects are deleted only once the event loops have unwound, after the application's loop.
  QCoreApplication::quit();
}

}  // namespace forms
