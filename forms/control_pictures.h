// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures the target window's picture controls show: the faces, the hole and the
// crosshair drawn by pictures/, wrapped as the controls share them.

#include <memory>

#include "platform/qt/picture_widget.h"

namespace forms {

std::shared_ptr<platform_qt::QtPicture> FacePicture(int level);
std::shared_ptr<platform_qt::QtPicture> HolePicture();
std::shared_ptr<platform_qt::QtPicture> CrosshairPicture();

}  // namespace forms
