// SPDX-License-Identifier: GPL-3.0-or-later
// The yardsticks for start-up: a bare Qt window of the target window's size, painted white, and,
// built with MELTAR_BENCH_LABEL, the same window with one Cyrillic line in the design's font, the
// least that any program of ours pays to draw text.
#include <QApplication>
#include <QPainter>
#include <QWidget>
#ifdef MELTAR_BENCH_LABEL
#include <QLabel>
#endif

namespace {
class White final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  White window;
  window.setFixedSize(409, 409);
#ifdef MELTAR_BENCH_LABEL
  window.setWindowTitle(QStringLiteral("meltar bench labelled window Мельтар"));
  // The results window's font, as it sets it for its text box.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(8.25);
  auto* label = new QLabel(QStringLiteral("Сложность: Новичок (коэф. 1)"), &window);
  label->setFont(font);
  label->move(8, 8);
#else
  window.setWindowTitle(QStringLiteral("meltar bench bare window"));
#endif
  window.show();
  return app.exec();
}
