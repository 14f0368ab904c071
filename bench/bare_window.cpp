// The yardstick for start-up: a bare Qt window of the target window's size, painted white.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {
class White final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  White window;
  window.setWindowTitle(QStringLiteral("meltar bench bare window"));
  window.setFixedSize(409, 409);
  window.show();
  return app.exec();
}
