// SPDX-License-Identifier: GPL-3.0-or-later
// The window icon from the images drawn when the game was built. Each size is made from its data
// when it is asked for, so the icon holds no pixels of its own: the window system takes a copy of
// every size once, when the window is made.

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "pictures/icon_data.h"
#include "pictures/pictures.h"

namespace pictures {
namespace {

class ProgramIconEngine final : public QIconEngine {
 public:
  QIconEngine* clone() const override { return new ProgramIconEngine; }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const IconData& data : kIconData) sizes.append(QSize(data.size, data.size));
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = Nearest(size).size;
    return QSize(side, side).scaled(size, Qt::KeepAspectRatio).boundedTo(QSize(side, side));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const IconData& data = Nearest(size);
    QPixmap pixmap = QPixmap::fromImage(Image(data));
    const QSize actual = actualSize(size, mode, state);
    return actual == pixmap.size()
               ? pixmap
               : pixmap.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

 private:
  static QImage Image(const IconData& data) {
    const QImage grey(data.grey, data.size, data.size, data.size, QImage::Format_Grayscale8);
    return grey.convertToFormat(QImage::Format_RGB32);
  }

  // The smallest size at least as large as asked for, else the largest.
  static const IconData& Nearest(const QSize& size) {
    const int wanted = std::max(size.width(), size.height());
    for (const IconData& data : kIconData) {
      if (data.size >= wanted) return data;
    }
    return kIconData[std::size(kIconData) - 1];
  }
};

}  // namespace

QIcon ProgramIcon() {
  return QIcon(new ProgramIconEngine);
}

}  // namespace pictures
