// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/form7.h"

#include <QPainter>

#include "forms/design.h"
#include "forms/version_text.h"
#include "platform/qt/app_info.h"
#include "platform/qt/screen_twips.h"

namespace forms {

using platform_qt::ToPixels;
using platform_qt::ToTwips;

namespace {
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int l, int t, int w,
                  int h) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(ToPixels(l), ToPixels(t), ToPixels(w), ToPixels(h));
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}
}  // namespace

Form7::Form7(const QIcon& targetIcon, QWidget* stage) : QDialog(stage), icon_(targetIcon) {
  setObjectName("Form7");
  setWindowTitle(QStringLiteral("О Программе"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setModal(true);
  // The design's window font, so the labels fit their boxes.
  setFont(DesignFont(8.25, false));
  setFixedSize(ToPixels(4695), ToPixels(2760));
  placement_ = new WindowPlacement(this, [this](WindowPlacement::Cause) { placement_->Centre(); });

  picture1_ = new QLabel(this);
  picture1_->setObjectName("Picture1");
  picture1_->move(ToPixels(300), ToPixels(300));
  // Named for a screen reader, which reads it with the window; out of the Tab order, where a
  // picture does nothing.
  picture1_->setAccessibleName(QStringLiteral("Значок программы"));

  label1_ = MakeLabel(this, "Label1", QStringLiteral("Приложение"), 1200, 300, 2910, 540);
  label1_->setFont(DesignFont(9.75, true));
  label1_->setWordWrap(true);
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label4_ =
      MakeLabel(this, "Label4", QStringLiteral("ИМЯ.EXE  Версия 0.0.0"), 1200, 900, 2895, 195);
  label3_ = MakeLabel(this, "Label3", QStringLiteral("© 2026 Мельтар"), 1200, 1200, 2895, 195);
  label2_ = MakeLabel(this, "Label2", QStringLiteral("E-mail:"), 1200, 1500, 555, 255);

  text1_ = new QLineEdit(QStringLiteral("meltar@example.org"), this);
  text1_->setObjectName("Text1");
  label2_->setBuddy(text1_);  // named by its label for a screen reader
  text1_->setGeometry(ToPixels(1800), ToPixels(1500), ToPixels(2295), ToPixels(285));
  text1_->setReadOnly(true);
  text1_->setFrame(false);
  text1_->setFont(DesignFont(8.25, false, true));
  // The button face behind it, with the text colour the theme pairs with that face.
  QPalette pal = text1_->palette();
  pal.setColor(QPalette::Base, palette().color(QPalette::Button));
  pal.setColor(QPalette::Text, palette().color(QPalette::ButtonText));
  text1_->setPalette(pal);
  text1_->setContextMenuPolicy(Qt::DefaultContextMenu);  // copying stays possible

  command1_ = new QPushButton(QStringLiteral("ОК"), this);
  command1_->setObjectName("Command1");
  command1_->setGeometry(ToPixels(1200), ToPixels(2160), ToPixels(2355), ToPixels(435));
  command1_->setFont(DesignFont(8.25, true));
  command1_->setDefault(true);
  connect(command1_, &QPushButton::clicked, this, &QDialog::accept);

  setTabOrder(command1_, text1_);
}

void Form7::Load() {
  placement_->Centre();
  setWindowTitle(AboutCaption(platform_qt::AppTitle()));
  picture1_->setPixmap(icon_.pixmap(32, 32));
  picture1_->adjustSize();
  label1_->setText(platform_qt::AppTitle());
  label1_->adjustSize();
  const platform_qt::Version v = platform_qt::AppVersion();
  label4_->setText(VersionLine(platform_qt::ExecutableName(), v.major, v.minor, v.revision));
  command1_->setFocus();
}

bool Form7::event(QEvent* e) {
  // Above the other windows each time it becomes active; the flag itself was set before showing.
  if (e->type() == QEvent::WindowActivate) raise();
  return QDialog::event(e);
}

void Form7::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  // The etched separator: a 2-pixel shadow line over a 1-pixel highlight with the same ends.
  QPainter p(this);
  const int x1 = ToPixels(120), x2 = ToPixels(4560), y = ToPixels(1920);
  p.setPen(QPen(palette().color(QPalette::Light), 1));
  p.drawLine(x1, y + 1, x2, y + 1);
  p.fillRect(QRect(QPoint(x1, y - 1), QPoint(x2, y)), palette().color(QPalette::Dark));
}

}  // namespace forms
