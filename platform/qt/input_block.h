// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A modal window's block of the other windows, kept by the program itself: Qt's own block also
// drops the window system's close requests to the blocked windows, and where no native filter
// lets them through (every platform but X11) that would refuse a close.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

class QShortcut;

namespace platform_qt {

// While it lives, mouse, key, wheel and touch input reaches only `modal`, its children and popup
// menus, and the other windows' shortcuts are off; every other window still gets its close
// requests.
class InputBlock final : public QObject {
 public:
  explicit InputBlock(QWidget* modal);
  ~InputBlock() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> modal_;
  std::vector<QPointer<QShortcut>> disabled_;
};

// Runs `dialog` modally so that close requests to the other windows still arrive: Qt's own modal
// block where a native filter lets them through, else an InputBlock over a modality that blocks
// no window. Returns the dialog's result.
int ExecKeepingCloseRequests(class QDialog& dialog);

}  // namespace platform_qt
