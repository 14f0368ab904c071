// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the outlines of the digits 1 to 9 of one font file as C++ source, at the em size and with
// the settings the target faces set their digits in. Run at build time, so that the game draws a
// face without loading or looking up any font.
//
//   meltar_make_digits FONT_FILE OUTPUT.cpp

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QTextStream>

#include <cstdio>

#include "pictures/digit_outlines.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT_FILE OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  // Fonts need the GUI library, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString fontFile = QString::fromLocal8Bit(argv[1]);
  // The em at the font's design grid: no hinting and no pixel rounding survive the scaling down.
  const QRawFont font(fontFile, pictures::kDigitEm, QFont::PreferNoHinting);
  if (!font.isValid()) {
    std::fprintf(stderr, "%s: cannot read the font %s\n", argv[0], argv[1]);
    return 1;
  }

  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  QTextStream s(&out);
  s << "// The digits 1 to 9 of " << QFileInfo(fontFile).fileName() << " (" << font.familyName()
    << ' ' << font.styleName() << ") at " << pictures::kDigitEm << " pixels to the em, unhinted.\n"
    << "// Written by meltar_make_digits when the game is built; not to be edited.\n\n"
    << "#include \"pictures/digit_outlines.h\"\n\nnamespace pictures {\nnamespace {\n";
  for (int digit = 1; digit <= 9; ++digit) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(u'0' + digit)));
    if (glyphs.size() != 1 || glyphs.front() == 0) {
      std::fprintf(stderr, "%s: the font has no glyph for %d\n", argv[0], digit);
      return 1;
    }
    const QPainterPath path = font.pathForGlyph(glyphs.front());
    if (path.isEmpty()) {
      std::fprintf(stderr, "%s: the glyph for %d has no outline\n", argv[0], digit);
      return 1;
    }
    s << "constexpr DigitElement kDigit" << digit << "[] = {\n";
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      // Hexadecimal floating point: the coordinates come back bit for bit.
      char line[128];
      std::snprintf(line, sizeof line, "    {%d, %a, %a},\n", static_cast<int>(e.type), e.x, e.y);
      s << line;
    }
    s << "};\n";
  }
  s << "}  // namespace\n\nconst DigitOutlineData kDigitOutlineData[10] = {\n    {nullptr, 0},\n";
  for (int digit = 1; digit <= 9; ++digit) {
    s << "    {kDigit" << digit << ", static_cast<int>(std::size(kDigit" << digit << "))},\n";
  }
  s << "};\n\n}  // namespace pictures\n";
  s.flush();
  return s.status() == QTextStream::Ok && out.error() == QFile::NoError ? 0 : 1;
}
