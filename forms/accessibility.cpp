// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

namespace forms {

namespace {
// The game's menu, while it is open.
QMenu* OpenMenu(QWidget* window) {
  auto* menu = window->findChild<QMenu*>(QStringLiteral("MnuGame"), Qt::FindDirectChildrenOnly);
  return menu && menu->isVisible() ? menu : nullptr;
}

// Qt takes a top-level widget of no known kind for a filler, which a screen reader does not
// announce as a window; the target window is one, named by its caption. The game's menu, while
// open, is its last child.
class TargetWindow final : public QAccessibleWidget {
 public:
  explicit TargetWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override {
    return QAccessibleWidget::childCount() + (OpenMenu(widget()) ? 1 : 0);
  }
  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    QMenu* menu = OpenMenu(widget());
    return index == own && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child && child->object() && child->object() == OpenMenu(widget())) {
      return QAccessibleWidget::childCount();
    }
    return QAccessibleWidget::indexOfChild(child);
  }
};

// The game's menu as Qt serves it, with the target window as its parent. Qt gives a popup the
// application as its parent, so a screen reader takes the way back from the menu to the target
// for a way into the target window from outside it and names the window again after every menu.
class WindowMenu final : public QAccessibleInterface {
 public:
  WindowMenu(QMenu* menu, QAccessibleInterface* qt) : menu_(menu), qt_(qt) {}

  bool isValid() const override { return menu_ && qt_->isValid(); }
  QObject* object() const override { return menu_; }
  QWindow* window() const override { return qt_->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return qt_->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return qt_->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return qt_->childAt(x, y); }
  QAccessibleInterface* parent() const override {
    QWidget* owner = menu_ ? menu_->parentWidget() : nullptr;
    return owner ? QAccessible::queryAccessibleInterface(owner->window()) : qt_->parent();
  }
  QAccessibleInterface* child(int index) const override { return qt_->child(index); }
  int childCount() const override { return qt_->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return qt_->indexOfChild(child);
  }
  QString text(QAccessible::Text t) const override { return qt_->text(t); }
  void setText(QAccessible::Text t, const QString& text) override { qt_->setText(t, text); }
  QRect rect() const override { return qt_->rect(); }
  QAccessible::Role role() const override { return qt_->role(); }
  QAccessible::State state() const override { return qt_->state(); }
  QColor foregroundColor() const override { return qt_->foregroundColor(); }
  QColor backgroundColor() const override { return qt_->backgroundColor(); }
  void* interface_cast(QAccessible::InterfaceType t) override { return qt_->interface_cast(t); }

 private:
  QPointer<QMenu> menu_;
  QAccessibleInterface* qt_;  // owned by Qt's cache of interfaces, as every interface is
};

// Qt's own interface for the game's menu, asked for while the factory stands aside.
bool askingQt = false;
QAccessibleInterface* MenuInWindow(QMenu* menu) {
  askingQt = true;
  QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(menu);
  askingQt = false;
  return qt ? new WindowMenu(menu, qt) : nullptr;
}

// The target's client area holds the face, the holes and the overlay, and beside them, out of
// sight, the stores, the hole template, the crosshair's holder and the hidden cancel button. A
// screen reader is given what is on screen: the overlay, which stands for the target as a whole
// (the face is its picture), and the holes shot into it.
class TargetArea final : public QAccessibleWidget {
 public:
  explicit TargetArea(QWidget* area) : QAccessibleWidget(area, QAccessible::Pane) {}

  int childCount() const override { return int(Shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = Shown();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child ? int(Shown().indexOf(child->object())) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The overlay covers the target and takes every press: it is what lies under the pointer.
    const QList<QWidget*> shown = Shown();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
      const QPoint at = (*it)->mapFromGlobal(QPoint(x, y));
      if ((*it)->rect().contains(at)) return QAccessible::queryAccessibleInterface(*it);
    }
    return nullptr;
  }

 private:
  QList<QWidget*> Shown() const {
    QList<QWidget*> shown;
    const QRect inside = widget()->rect();
    for (QObject* o : widget()->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isHidden() || w->objectName() == QLatin1String("Image1")) continue;
      if (w->geometry().intersects(inside)) shown << w;
    }
    return shown;
  }
};

// A picture on the target: the target itself (the overlay) or a hole.
class TargetPicture final : public QAccessibleWidget {
 public:
  TargetPicture(QWidget* w, QString name)
      : QAccessibleWidget(w, QAccessible::Graphic), name_(std::move(name)) {}
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? name_ : QAccessibleWidget::text(t);
  }

 private:
  QString name_;
};

// Never on screen, and so never showing; its name is what it says.
class Notification final : public QAccessibleWidget {
 public:
  explicit Notification(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
};

// The read-only texts a screen reader reads out (the log, the e-mail line), with Russian as
// their language: a screen reader takes a text's language from its `language` attribute, and
// without one reads Russian with the desktop's voice. Qt's own interfaces for these widgets give
// no such attribute, so the text is served here, from the widget.
class RussianText final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  RussianText(QWidget* w, QTextEdit* edit, QLineEdit* line)
      : QAccessibleWidget(w, QAccessible::EditableText), edit_(edit), line_(line) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.selectableText = true;
    s.multiLine = edit_ != nullptr;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return All();
    return QAccessibleWidget::text(t);
  }

  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    if (offset < 0 || offset > *end) *start = *end = -1;
    return QStringLiteral("language:ru;");
  }
  QString text(int start, int end) const override { return All().mid(start, end - start); }
  int characterCount() const override { return int(All().size()); }
  int cursorPosition() const override {
    return edit_ ? edit_->textCursor().position() : line_->cursorPosition();
  }
  void setCursorPosition(int position) override {
    if (edit_) {
      QTextCursor c = edit_->textCursor();
      c.setPosition(position);
      edit_->setTextCursor(c);
    } else {
      line_->setCursorPosition(position);
    }
  }
  int selectionCount() const override {
    return (edit_ ? edit_->textCursor().hasSelection() : line_->hasSelectedText()) ? 1 : 0;
  }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !selectionCount()) return;
    if (edit_) {
      *start = edit_->textCursor().selectionStart();
      *end = edit_->textCursor().selectionEnd();
    } else {
      *start = line_->selectionStart();
      *end = *start + int(line_->selectedText().size());
    }
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    if (edit_) {
      QTextCursor c = edit_->textCursor();
      c.clearSelection();
      edit_->setTextCursor(c);
    } else {
      line_->deselect();
    }
  }
  void setSelection(int, int start, int end) override {
    if (edit_) {
      QTextCursor c = edit_->textCursor();
      c.setPosition(start);
      c.setPosition(end, QTextCursor::KeepAnchor);
      edit_->setTextCursor(c);
    } else {
      line_->setSelection(start, end - start);
    }
  }
  QRect characterRect(int offset) const override {
    QRect r;
    if (edit_) {
      QTextCursor c = edit_->textCursor();
      c.setPosition(qBound(0, offset, characterCount()));
      r = edit_->cursorRect(c);
      r.moveTopLeft(edit_->viewport()->mapToGlobal(r.topLeft()));
    } else {
      r = line_->rect();
      r.moveTopLeft(line_->mapToGlobal(r.topLeft()));
    }
    r.setWidth(QFontMetrics(widget()->font()).horizontalAdvance(text(offset, offset + 1)));
    return r;
  }
  int offsetAtPoint(const QPoint& point) const override {
    if (edit_) {
      return edit_->cursorForPosition(edit_->viewport()->mapFromGlobal(point)).position();
    }
    return line_->cursorPositionAt(line_->mapFromGlobal(point));
  }
  void scrollToSubstring(int, int) override {}

 private:
  QString All() const { return edit_ ? edit_->toPlainText() : line_->text(); }

  QTextEdit* edit_;
  QLineEdit* line_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w || askingQt) return nullptr;
  if (className == QLatin1String("forms::Form1")) return new TargetWindow(w);
  if (className == QLatin1String("QMenu") && w->objectName() == QLatin1String("MnuGame")) {
    return MenuInWindow(static_cast<QMenu*>(w));
  }
  if (className == QLatin1String("forms::Announcer")) return new Notification(w);
  if (className == QLatin1String("forms::ClickOverlay")) {
    return new TargetPicture(w, QStringLiteral("Мишень"));
  }
  if (className == QLatin1String("platform_qt::PictureWidget") &&
      w->objectName().startsWith(QLatin1String("Image4"))) {
    return new TargetPicture(w, QStringLiteral("Пробоина"));
  }
  // The log and the about window's e-mail line, both read-only and in Russian.
  if (className == QLatin1String("QTextEdit") && w->objectName() == QLatin1String("Text1")) {
    return new RussianText(w, static_cast<QTextEdit*>(w), nullptr);
  }
  if (className == QLatin1String("QLineEdit") && w->objectName() == QLatin1String("Text1")) {
    return new RussianText(w, nullptr, static_cast<QLineEdit*>(w));
  }
  if (className == QLatin1String("QWidget") && w->objectName() == QLatin1String("StatusLine")) {
    return new QAccessibleWidget(w, QAccessible::StatusBar);
  }
  if (className == QLatin1String("QWidget") && w->objectName() == QLatin1String("TargetArea")) {
    return new TargetArea(w);
  }
  return nullptr;
}
}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

Announcer::Announcer(QWidget* parent) : QWidget(new QWidget(parent)) {
  // A screen reader names a notification's kind before its text, except in a status line.
  parentWidget()->setObjectName("StatusLine");
  parentWidget()->hide();
  setObjectName("Announcer");
  hide();
}

void Announcer::Say(const QString& text) {
  if (text.isEmpty()) return;
  if (pending_.isEmpty()) QMetaObject::invokeMethod(this, &Announcer::Flush, Qt::QueuedConnection);
  pending_ += pending_.isEmpty() ? text : QStringLiteral(". ") + text;
}

void Announcer::Flush() {
  setAccessibleName(pending_);
  pending_.clear();
  // A screen reader speaks a notification as it shows; this one never shows on screen.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace forms
