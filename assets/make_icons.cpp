// Writes the program icon as PNG files for the desktop icon theme, from the same images the
// window icon uses: <dir>/<size>x<size>/apps/<app id>.png for every size of the program icon.

#include <QDir>
#include <QString>

#include <cstdio>

#include "assets/pictures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output dir> <application id>\n", argv[0]);
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png");
  for (int size : assets::kProgramIconSizes) {
    const QString dir = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = root.filePath(dir + QLatin1Char('/') + name);
    if (!root.mkpath(dir) || !assets::ProgramIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
