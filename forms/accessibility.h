// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader meets of the windows: the target window as a window, the target itself as
// one named picture with the holes on it and nothing that is never on screen, and results said
// aloud as they are written.

#include <QString>
#include <QWidget>

namespace forms {

// The accessible forms of the game's own controls; installed once, however often asked.
void InstallAccessibility();

// Says a text through a screen reader without taking the focus: an unseen notification, in an
// unseen status line of its own, shown anew for each text. What is said during one pass of the
// event loop is said once, together, as the pass ends, so that a later part does not cut off an
// earlier one.
class Announcer final : public QWidget {
  Q_OBJECT
 public:
  explicit Announcer(QWidget* parent);
  void Say(const QString& text);
  // What it says, or said last.
  QString Text() const { return accessibleName(); }

 private:
  void Flush();

  QString pending_;
};

}  // namespace forms
