// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about window: icon, title, program file and version, rights, contact, OK.

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "forms/placement.h"

namespace forms {

class Form7 final : public QDialog {
  Q_OBJECT
 public:
  // With `stage`, a dialog of the target window's stage, which the compositor keeps above it;
  // otherwise a window with no owner.
  explicit Form7(const QIcon& targetIcon, QWidget* stage = nullptr);

  void Load();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:

  QIcon icon_;
  WindowPlacement* placement_ = nullptr;
  QLabel* picture1_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label4_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QPushButton* command1_ = nullptr;
};

}  // namespace forms
