// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window manager has got to the moves asked of a window. A window manager answers
// each configure request it handles, obeyed or refused, with a configure notice to the client,
// and a notice made after a request can only answer it or a later one. A loaded window manager
// may take far longer than usual to get to a request; until it has, a window that has not moved
// says nothing about whether it will.

#include <QPointer>

class QWidget;

namespace platform_qt {

class MoveAnswers {
 public:
  explicit MoveAnswers(QWidget* window);
  ~MoveAnswers();
  MoveAnswers(const MoveAnswers&) = delete;
  MoveAnswers& operator=(const MoveAnswers&) = delete;

  // Counts from the requests sent so far on.
  void Mark();
  // Whether a configure notice for the window came, made after the mark. Off X11 there is
  // nothing to wait for: true.
  bool Answered() const;

 private:
  class Filter;
  QPointer<Filter> filter_;  // the window's, as its event filters are
};

}  // namespace platform_qt
