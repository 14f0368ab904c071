// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/form1_menus.h"

#include <string_view>

#include "game/game.h"
#include "game/settings.h"

namespace forms {

namespace {

// Menu items whose check mark the game sets itself: Qt's own toggling on a click is undone
// before the handler runs, so the handler sees the mark as it was.
template <typename Handler>
void OnClick(QAction* action, Handler handler) {
  QObject::connect(action, &QAction::triggered, action, [action, handler](bool) {
    if (action->isCheckable()) action->setChecked(!action->isChecked());
    handler();
  });
}

}  // namespace

Form1Menus::Form1Menus(QWidget* window, Commands commands) {
  mnuGame_ = new QMenu(QStringLiteral("Игра"), window);
  mnuGame_->setObjectName("MnuGame");
  mnuGame_->setAccessibleName(mnuGame_->title());  // what a screen reader calls it as it opens
  mnuGameStart_ = mnuGame_->addAction(QStringLiteral("Начать стрельбу"));
  mnuGameStart_->setObjectName("mnuGameStart");
  mnuGame_->addSeparator()->setObjectName("mnuGame3");

  // The two menu arrays, one checkable item per row of their table, the first one checked.
  const auto addArray = [this](QMenu* menu, const char* name, std::array<QAction*, 3>& items,
                               const auto& caption, const auto& select) {
    for (int i = 0; i < 3; ++i) {
      items[i] = menu->addAction(caption(i));
      items[i]->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i));
      items[i]->setCheckable(true);
      items[i]->setChecked(i == 0);
      OnClick(items[i], [select, i] { select(static_cast<std::int16_t>(i)); });
    }
  };
  const auto text = [](std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
  };

  QMenu* sery = mnuGame_->addMenu(QStringLiteral("Серия"));
  sery->setObjectName("mnuGameSery");
  addArray(
      sery, "mnuGameSery1", mnuGameSery1_,
      [&](int i) { return text(game::kSeries[i].SeriesLabel); },
      [this](std::int16_t i) { game_->SelectSeries(i); });

  QMenu* level = mnuGame_->addMenu(QStringLiteral("Сложность"));
  level->setObjectName("MnuGameLevel");
  addArray(
      level, "MnuGameLevel1", mnuGameLevel1_,
      // The design's menu writes the last level's name with a trailing blank; the log does not.
      [&](int i) {
        return text(game::kLevels[i].LevelName) + (i == 2 ? QStringLiteral(" ") : QString());
      },
      [this](std::int16_t i) { game_->SelectLevel(i); });

  mnuGame_->addSeparator()->setObjectName("mnuGame9");
  mnuGameSound_ = mnuGame_->addAction(QStringLiteral("Звук"));
  mnuGameSound_->setObjectName("MnuGameSound");
  mnuGameSound_->setCheckable(true);
  mnuGameSound_->setChecked(true);
  mnuGame_->addSeparator()->setObjectName("mnuGame11");
  mnuGameRez_ = mnuGame_->addAction(QStringLiteral("Результаты стрельбы"));
  mnuGameRez_->setObjectName("MnuGameRez");
  mnuGameRez_->setCheckable(true);
  mnuGameRez_->setChecked(true);
  mnuGame_->addSeparator()->setObjectName("mnuGame1");
  mnuGameAbout_ = mnuGame_->addAction(QStringLiteral("О Программе..."));
  mnuGameAbout_->setObjectName("MnuGameAbout");
  mnuGame_->addSeparator()->setObjectName("mnuGame12");
  mnuGameExit_ = mnuGame_->addAction(QStringLiteral("Выход"));
  mnuGameExit_->setObjectName("MnuGameExit");

  // Never shown: its one item's command is run directly by the right click, Esc and the last
  // shot.
  mnuCancel_ = new QMenu(QStringLiteral("Отмена"), window);
  mnuCancel_->setObjectName("MnuCancel");
  mnuCancel1_ = mnuCancel_->addAction(QStringLiteral("Отменить стрельбу"));
  mnuCancel1_->setObjectName("MnuCancel1");

  OnClick(mnuGameStart_, commands.start);
  OnClick(mnuGameSound_, [this] { game_->ToggleSound(); });
  OnClick(mnuGameRez_, [this] { game_->ToggleResults(); });
  OnClick(mnuCancel1_, [this] { game_->CancelShooting(); });
  QObject::connect(mnuGameAbout_, &QAction::triggered, window, commands.about);
  QObject::connect(mnuGameExit_, &QAction::triggered, window, [window] { window->close(); });

  for (int i = 0; i < 3; ++i) {
    seryChecks_[i] = std::make_unique<platform_qt::QtCheckItem>(mnuGameSery1_[i]);
    levelChecks_[i] = std::make_unique<platform_qt::QtCheckItem>(mnuGameLevel1_[i]);
  }
  soundCheck_ = std::make_unique<platform_qt::QtCheckItem>(mnuGameSound_);
  rezCheck_ = std::make_unique<platform_qt::QtCheckItem>(mnuGameRez_);
  popup_ = std::make_unique<platform_qt::QtPopupMenu>(mnuGame_);
}

}  // namespace forms
