#pragma once
// The game's pictures as the picture controls share them.

#include <memory>

#include "platform/qt/picture_widget.h"

namespace forms {

std::shared_ptr<platform_qt::QtPicture> FacePicture(int level);
std::shared_ptr<platform_qt::QtPicture> HolePicture();
std::shared_ptr<platform_qt::QtPicture> CrosshairPicture();

}  // namespace forms
