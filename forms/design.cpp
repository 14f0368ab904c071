// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/design.h"

namespace forms {

// Qt tries the families in order, so the later two serve only where the first is missing or lacks
// a character.
QFont DesignFont(qreal pointSize, bool bold, bool underline) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

}  // namespace forms
