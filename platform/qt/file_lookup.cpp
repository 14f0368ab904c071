#include "platform/qt/file_lookup.h"

#include <QFileInfo>
#include <QString>

namespace platform_qt {

std::string QtFileLookup::FindPlainFile(const std::string& path) const {
  // A NUL cannot be part of a file name; Qt would warn about it instead of just failing.
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  const QFileInfo info(QString::fromStdString(path));
  // isFile() follows symbolic links and is false for folders and for every special file.
  if (!info.isFile() || info.isHidden()) return {};
  return info.fileName().toStdString();
}

}  // namespace platform_qt
