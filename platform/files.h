// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule for the cue files the game reads: a path that can name a file (not empty, no
// NUL) and, links followed, an ordinary file there; folders, devices, fifos and sockets never
// count, and none of them is ever opened, since reading one could block for ever. Paths are in
// the file system's own encoding.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The separator between a folder and a file name.
inline constexpr char kPathSeparator = '/';

// Not empty and without a NUL, which no file name holds and which the system would read as the
// end of the name.
bool CanNameFile(std::string_view path);

// `path` with each run of separators written as one, as the file system reads it: two
// spellings of one path give one text.
std::string WithSingleSeparators(std::string_view path);

// What tells one version of a file from another: which file it is, its size and its times.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::timespec modified{};
  std::timespec changed{};  // a change of permissions may make a file readable
  bool operator==(const FileIdentity& o) const;
};

// The ordinary file at `path`, looked at without opening it; nothing for anything else.
std::optional<FileIdentity> FindOrdinaryFile(const std::string& path);

// The ordinary file at `path` opened for reading, without ever waiting: a fifo put there, or a
// device, is refused without being read. -1 for anything else; the caller closes what it gets.
int OpenOrdinaryFile(const std::string& path);

}  // namespace platform
