// The window icon from the images drawn when the game was built.

#include <QIcon>
#include <QPixmap>

#include "assets/icon_data.h"
#include "assets/pictures.h"

namespace assets {

QIcon ProgramIcon() {
  QIcon icon;
  for (const IconData& data : kIconData) {
    const QImage grey(data.grey, data.size, data.size, data.size, QImage::Format_Grayscale8);
    icon.addPixmap(QPixmap::fromImage(grey.convertToFormat(QImage::Format_RGB32)));
  }
  return icon;
}

}  // namespace assets
