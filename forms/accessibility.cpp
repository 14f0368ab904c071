// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace forms {

namespace {
// Qt takes a top-level widget of no known kind for a filler, which a screen reader does not
// announce as a window; the target window is one, named by its caption.
QAccessibleInterface* TargetWindow(QWidget* window) {
  return new QAccessibleWidget(window, QAccessible::Window);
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

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (className == QLatin1String("forms::Form1")) return TargetWindow(w);
  if (className == QLatin1String("forms::Announcer")) return new Notification(w);
  if (className == QLatin1String("forms::ClickOverlay")) {
    return new TargetPicture(w, QStringLiteral("Мишень"));
  }
  if (className == QLatin1String("platform_qt::PictureWidget") &&
      w->objectName().startsWith(QLatin1String("Image4"))) {
    return new TargetPicture(w, QStringLiteral("Пробоина"));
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

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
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
