// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program icon, from the images its drawing code makes, in one of two forms:
//   meltar_make_icons <output dir> <application id>
//     the PNG files of the desktop icon theme, <dir>/<size>x<size>/apps/<app id>.png, transparent
//     outside the bullseye;
//   meltar_make_icons --source <output.cpp>
//     the window's opaque images as C++ data, so that the game draws no icon when it
//     starts (the 256-pixel drawing alone costs milliseconds).

#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>

#include <cstdio>

#include "pictures/pictures.h"

namespace {

// The icon is black on white with grey antialiasing: one byte a pixel holds it exactly.
bool WriteSource(const char* path) {
  QFile out(QString::fromLocal8Bit(path));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QTextStream s(&out);
  s << "// The program icon's images, grey levels row by row, written by meltar_make_icons from\n"
    << "// the icon's drawing when the game is built; not to be edited.\n\n"
    << "#include \"pictures/icon_data.h\"\n\nnamespace pictures {\nnamespace {\n";
  for (int size : pictures::kProgramIconSizes) {
    const QImage image = pictures::ProgramIconImage(size).convertToFormat(QImage::Format_RGB32);
    s << "constexpr unsigned char kIcon" << size << "[] = {";
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QRgb c = image.pixel(x, y);
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) {
          std::fprintf(stderr, "the %d-pixel icon is not grey at %d,%d\n", size, x, y);
          return false;
        }
        s << ((y * size + x) % 24 == 0 ? "\n    " : "") << qRed(c) << ',';
      }
    }
    s << "\n};\n";
  }
  s << "}  // namespace\n\nconst IconData kIconData[] = {\n";
  for (int size : pictures::kProgramIconSizes) s << "    {" << size << ", kIcon" << size << "},\n";
  s << "};\n\n}  // namespace pictures\n";
  s.flush();
  return s.status() == QTextStream::Ok && out.error() == QFile::NoError;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output dir> <application id> | --source <output.cpp>\n",
                 argv[0]);
    return 2;
  }
  if (QString::fromLocal8Bit(argv[1]) == QStringLiteral("--source")) {
    if (WriteSource(argv[2])) return 0;
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png");
  for (int size : pictures::kProgramIconSizes) {
    const QString dir = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = root.filePath(dir + QLatin1Char('/') + name);
    if (!root.mkpath(dir) || !pictures::ThemeIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
