// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/picture_widget.h"

#include <QPaintEvent>
#include <QPainter>

#include <vector>

#include "platform/qt/screen_twips.h"

namespace platform_qt {

QtPicture::QtPicture(Draw draw, std::shared_ptr<KeptPixels> kept)
    : draw_(std::move(draw)), kept_(std::move(kept)) {
  static std::uint64_t made = 0;
  id_ = ++made;
}

void QtPicture::Paint(QPainter& painter, const QRectF& target) const {
  if (kept_) {
    kept_->Paint(painter, target, id_, draw_);
  } else {
    draw_(painter, target);
  }
}

PictureWidget::PictureWidget(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  // Outside its picture's shapes a control shows what lies beneath.
  setAttribute(Qt::WA_NoSystemBackground);
  // Clicks go to the overlay, which lies above every picture on the target.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureWidget::SetPicture(platform::PictureRef picture) {
  picture_ = std::move(picture);
  update();
}

void PictureWidget::SetLeft(float twips) {
  left_ = twips;
  UpdateGeometry();
}
void PictureWidget::SetTop(float twips) {
  top_ = twips;
  UpdateGeometry();
}
void PictureWidget::SetWidth(float twips) {
  width_ = twips;
  UpdateGeometry();
}
void PictureWidget::SetHeight(float twips) {
  height_ = twips;
  UpdateGeometry();
}

void PictureWidget::BringToFront() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // QWidget::raise() repaints the widget's whole area. Moving each sibling above it to just
  // below it, in their order, gives the same stacking and repaints only those siblings.
  std::vector<QWidget*> above;
  bool seen = false;
  for (QObject* child : parent->children()) {
    if (child == this) {
      seen = true;
    } else if (auto* w = qobject_cast<QWidget*>(child); seen && w && !w->isWindow()) {
      above.push_back(w);
    }
  }
  if (above.empty() && testAttribute(Qt::WA_WState_Created)) return;
  // Raising repaints this widget's area; moving a sibling under it, that sibling's. The smaller
  // is done: a hole made ahead lies under the whole overlay, the overlay under one hole.
  qint64 aboveArea = 0;
  for (const QWidget* w : above) {
    if (w->isVisible()) aboveArea += qint64(w->width()) * w->height();
  }
  if (above.empty() || qint64(width()) * height() <= aboveArea) {
    raise();  // not yet created: raising creates it, at the top where it already stands
    return;
  }
  for (QWidget* w : above) w->stackUnder(this);
}

void PictureWidget::Place(float left, float top, float width, float height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateGeometry();
}

void PictureWidget::SetVisible(bool visible) {
  if (!bySize_) {
    setVisible(visible);
    return;
  }
  shown_ = visible;
  UpdateGeometry();
}

void PictureWidget::ShowBySize() {
  bySize_ = true;
  shown_ = false;
  UpdateGeometry();
  show();
}

void PictureWidget::UpdateGeometry() {
  QRect r(ToPixels(left_), ToPixels(top_), ToPixels(width_), ToPixels(height_));
  if (bySize_ && !shown_) r.setSize(QSize(0, 0));
  setGeometry(r);
}

void PictureWidget::paintEvent(QPaintEvent* event) {
  const auto* picture = dynamic_cast<const QtPicture*>(picture_.get());
  if (!picture || width() <= 0 || height() <= 0) return;
  QPainter p(this);
  p.setClipRegion(event->region());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  picture->Paint(p, QRectF(0, 0, width(), height()));
}

PictureArray::PictureArray(QWidget* parent, QString name, int madeAhead)
    : parent_(parent), name_(std::move(name)), madeAhead_(madeAhead) {}

void PictureArray::Load(int index) {
  if (elements_.count(index)) return;  // loaded already: nothing to make
  const QString name = QStringLiteral("%1(%2)").arg(name_).arg(index);
  std::unique_ptr<PictureWidget> widget;
  if (index != 0 && !spare_.empty()) {
    widget = std::move(spare_.back());
    spare_.pop_back();
    widget->setObjectName(name);
  } else {
    widget = std::make_unique<PictureWidget>(parent_, name);
  }
  if (index != 0 && elements_.count(0)) {
    const PictureWidget& zero = *elements_.at(0);
    widget->Place(zero.Left(), zero.Top(), zero.Width(), zero.Height());
    widget->SetVisible(false);
  }
  elements_[index] = std::move(widget);
  if (index == 0) {
    // Taken the highest first: fewer siblings lie above it when it is brought to the front.
    for (int i = 0; i < madeAhead_; ++i) {
      spare_.push_back(std::make_unique<PictureWidget>(parent_, name_ + QStringLiteral(" spare")));
      spare_.back()->ShowBySize();
    }
  }
}

void PictureArray::Unload(int index) {
  if (index == 0) return;  // the design's element stays
  const auto it = elements_.find(index);
  if (it == elements_.end()) return;
  std::unique_ptr<PictureWidget> widget = std::move(it->second);
  elements_.erase(it);
  if (widget->ShownBySize()) {
    widget->SetVisible(false);
    widget->SetPicture(nullptr);
    widget->setObjectName(name_ + QStringLiteral(" spare"));
    spare_.push_back(std::move(widget));
  }
}

}  // namespace platform_qt
