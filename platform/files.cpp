// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Tests a path's text first, then asks the system what lies there: by path for a lookup, on the
// open descriptor for reading. Both ways accept regular files alone. A lookup yields an identity
// whose fields must all match for two to be equal, the times down to the nanosecond.
bool SameTime(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool CanNameFile(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

std::string WithSingleSeparators(std::string_view path) {
  std::string single;
  single.reserve(path.size());
  for (const char c : path) {
    // Compares with the text built so far, not with the input, so "a//b///c" gives "a/b/c" and a
    // leading "//" becomes "/".
    if (c == kPathSeparator && !single.empty() && single.back() == kPathSeparator) continue;
    single.push_back(c);
  }
  return single;
}

bool FileIdentity::operator==(const FileIdentity& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         SameTime(modified, o.modified) && SameTime(changed, o.changed);
}

std::optional<FileIdentity> FindOrdinaryFile(const std::string& path) {
  struct stat st {};
  // The text test comes first: c_str() would hand stat just the part before a NUL, which could
  // name a different file.
  if (!CanNameFile(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                      st.st_mtim, st.st_ctim};
}

int OpenOrdinaryFile(const std::string& path) {
  if (!CanNameFile(path)) return -1;
  // O_NONBLOCK keeps a fifo (or a device put there since the caller looked) from blocking the
  // open, and the type is checked on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  // The descriptor is already open here, so a refusal has to close it or it would leak.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace platform
