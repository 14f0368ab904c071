// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Picture controls on top of QWidget: a picture drawn stretched to the control, control arrays
// of them, and the shared drawings they show.

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/kept_pixels.h"
#include "platform/window_system.h"

class QPainter;

namespace platform_qt {

// A drawing stretched to whatever rectangle shows it, and how its pixels are kept between paints:
// in `kept`, which other pictures may share, or, without, not at all (drawn anew at every paint,
// onto what lies beneath).
class QtPicture final : public platform::Picture {
 public:
  using Draw = KeptPixels::Draw;
  explicit QtPicture(Draw draw, std::shared_ptr<KeptPixels> kept = nullptr);
  // Paints it stretched to `target`, where the painter's clip lets it.
  void Paint(QPainter& painter, const QRectF& target) const;

 private:
  Draw draw_;
  std::shared_ptr<KeptPixels> kept_;
  std::uint64_t id_;  // its name in the kept pixels
};

// Shows its picture stretched to its size, as the picture paints itself. Geometry is kept in
// twips as set, and the widget stands at the nearest whole pixels.
class PictureWidget : public QWidget, public platform::PictureControl {
  Q_OBJECT
 public:
  explicit PictureWidget(QWidget* parent, const QString& name);

  platform::PictureRef GetPicture() const override { return picture_; }
  void SetPicture(platform::PictureRef picture) override;
  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  void SetWidth(float twips) override;
  void SetHeight(float twips) override;
  // A control made ahead (see PictureArray) is shown and hidden by taking its size or none: Qt
  // shows a widget by working out what now lies under the pointer, which on X11 asks the server
  // where the pointer is, and a shot should not wait on that.
  void SetVisible(bool visible) override;
  // Above its siblings, repainting the smaller of its own area and that of the siblings that
  // were above it: raising the overlay over the face after each shot costs the new hole's
  // rectangle alone, and so does raising a hole made ahead from under the overlay.
  void BringToFront() override;

  // Design-time placement, in twips.
  void Place(float left, float top, float width, float height);

  // From now on shown and hidden by its size, starting hidden; the widget itself is shown, at
  // zero size.
  void ShowBySize();
  bool ShownBySize() const { return bySize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateGeometry();

  platform::PictureRef picture_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool bySize_ = false;  // shown and hidden by its size
  bool shown_ = false;   // by its size: shown
};

// A control array of picture widgets under one parent. Element 0 is made by the design.
// `made ahead` further elements are made when element 0 is, just above it, shown at zero size:
// loading takes one of them, and making it visible only gives it its size. Load them before the
// window is shown. An element unloaded goes back among them; beyond them, loading makes a new
// widget, shown by Qt.
class PictureArray final : public platform::ControlArray {
 public:
  PictureArray(QWidget* parent, QString name, int madeAhead = 0);
  int Count() const override { return static_cast<int>(elements_.size()); }
  PictureWidget& Element(int index) override { return *elements_.at(index); }
  // A new element starts hidden with element 0's geometry and no picture. Element 0 itself is
  // made by loading index 0 first.
  void Load(int index) override;
  void Unload(int index) override;

 private:
  QWidget* parent_;
  QString name_;
  int madeAhead_;
  std::map<int, std::unique_ptr<PictureWidget>> elements_;
  std::vector<std::unique_ptr<PictureWidget>> spare_;  // made ahead, not loaded
};

}  // namespace platform_qt
