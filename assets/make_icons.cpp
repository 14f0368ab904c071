// Writes the program icon as PNG files for the desktop icon theme, from the same pixels the
// window icon uses: <dir>/16x16/apps/meltar.png and <dir>/32x32/apps/meltar.png.

#include <QDir>
#include <QString>

#include <cstdio>

#include "assets/pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output dir>\n", argv[0]);
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 32}) {
    const QString dir = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = root.filePath(dir + QStringLiteral("/meltar.png"));
    if (!root.mkpath(dir) || !assets::IconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
