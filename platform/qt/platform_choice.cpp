#include "platform/qt/platform_choice.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform_qt {

bool PreferXcbOnWayland() {
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
      qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    return false;
  }
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
  return true;
}

}  // namespace platform_qt
