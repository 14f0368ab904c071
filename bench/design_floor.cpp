// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of start-up: the least a Qt program does to show what the game must show at start-up,
// in the same order and with the same hints. First the results window: a tool window above the
// others, out of the task bar, with a title-only frame, holding the log's first header in the
// design's font in a read-only box and a bold «ОК»; then the framed target window of 409 × 409
// pixels with the game's icon, painting a few rings about a red bull. No game, no menus, no
// sound lookup, no frame asked for ahead.
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include "forms/design.h"
#include "pictures/pictures.h"
#include "platform/qt/x11/wm_hints.h"

namespace {
class Rings final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::black);
    for (int r = 40; r <= 200; r += 40) p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(c, 20, 20);
  }
};
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();

  QDialog results;
  results.setWindowTitle(QStringLiteral("Результаты стрельбы"));
  results.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint);
  results.setAttribute(Qt::WA_ShowWithoutActivating);
  results.setFixedSize(226, 150);
  auto* ok = new QPushButton(QStringLiteral("ОК"), &results);
  ok->setGeometry(55, 116, 117, 29);
  ok->setFont(forms::DesignFont(8.25, true));
  auto* log = new QTextEdit(&results);
  log->setGeometry(7, 5, 213, 105);
  log->setReadOnly(true);
  log->setFont(forms::DesignFont(8.25, false));
  log->setWordWrapMode(QTextOption::NoWrap);
  log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette pal = log->palette();
  pal.setColor(QPalette::Base, forms::kLogBase);
  log->setPalette(pal);
  log->setPlainText(QStringLiteral(
      "Серия: 3 выстрела\nСложность: Новичок (коэф. 1)\nМаксимальное количество очков: 30\n"
      "---------------------------------------------------------------\n"));
  QTextCursor all(log->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);
  results.winId();
  platform_qt::SkipTaskbar(&results);
  platform_qt::TitleOnlyFrame(&results);
  results.move(screen.right() + 1 - results.width(), screen.top());
  results.show();

  Rings target;
  target.setWindowTitle(QStringLiteral("meltar bench design floor"));
  target.setWindowIcon(pictures::ProgramIcon());
  target.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  target.setFixedSize(409, 409);
  target.move(screen.center() - QPoint(204, 204));
  target.show();
  return app.exec();
}
