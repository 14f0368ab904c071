// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the cue files beside the executable and in the data folders: only ordinary files count.

#include <string>

#include "platform/window_system.h"

namespace platform_qt {

class QtFileLookup final : public platform::FileLookup {
 public:
  // The file name of `path` (UTF-8) when it names a regular file that is not hidden, a symbolic
  // link to one included; otherwise empty. Folders, devices, fifos and sockets do not count; a
  // run of separators reads as one; the name is taken literally, with the file system's own
  // letter case rules.
  std::string FindPlainFile(const std::string& path) const override;
};

}  // namespace platform_qt
