// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target window's menus: the popup menu «Игра» with its two menu arrays, and «Отмена», never
// shown, whose one item cancels a series; with what the game sees of them.

#include <QAction>
#include <QMenu>
#include <array>
#include <functional>
#include <memory>

#include "platform/qt/widgets.h"

namespace game {
class Game;
}

namespace forms {

class Form1Menus final {
 public:
  // The window's own commands; every other item runs the game's, once it is attached.
  struct Commands {
    std::function<void()> start;  // «Начать стрельбу»
    std::function<void()> about;  // «О Программе...»
  };
  Form1Menus(QWidget* window, Commands commands);
  void Attach(game::Game& game) { game_ = &game; }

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

  // What the game sees of them.
  std::array<std::unique_ptr<platform_qt::QtCheckItem>, 3> seryChecks_;
  std::array<std::unique_ptr<platform_qt::QtCheckItem>, 3> levelChecks_;
  std::unique_ptr<platform_qt::QtCheckItem> soundCheck_;
  std::unique_ptr<platform_qt::QtCheckItem> rezCheck_;
  std::unique_ptr<platform_qt::QtPopupMenu> popup_;

 private:
  game::Game* game_ = nullptr;
};

}  // namespace forms
