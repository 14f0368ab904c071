// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/input_block.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QShortcut>

#include "platform/qt/x11/close_requests.h"

namespace platform_qt {

InputBlock::InputBlock(QWidget* modal) : modal_(modal) {
  QCoreApplication::instance()->installEventFilter(this);
  // A key shortcut is matched before any widget sees the key; off, it cannot take the modal
  // window's keys (Esc) either.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == modal) continue;
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
      if (!shortcut->isEnabled()) continue;
      shortcut->setEnabled(false);
      disabled_.emplace_back(shortcut);
    }
  }
}

InputBlock::~InputBlock() {
  for (const QPointer<QShortcut>& shortcut : disabled_) {
    if (shortcut) shortcut->setEnabled(true);
  }
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      break;
    default:
      return false;
  }
  const QWidget* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !modal_) return false;
  const QWidget* window = widget->window();
  return window != modal_ && window->windowType() != Qt::Popup;
}

int ExecKeepingCloseRequests(QDialog& dialog) {
  if (ClosesPassModalBlock()) return dialog.exec();
  if (!dialog.parentWidget()) {
    // Window-modal with no parent window blocks nothing in Qt; the block here does the rest.
    dialog.setWindowModality(Qt::WindowModal);
    InputBlock block(&dialog);
    return dialog.exec();
  }
  // A dialog of another window: any modality of Qt's would block that window and drop its close
  // requests. Shown modeless, in a loop of its own, with the block here keeping the input to it.
  dialog.setWindowModality(Qt::NonModal);
  InputBlock block(&dialog);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
  return dialog.result();
}

}  // namespace platform_qt
