// SPDX-License-Identifier: GPL-3.0-or-later
// Not part of the game: a library planted in the folder the game is started from, under the
// names of the libraries it links. Should it ever be loaded, its constructor leaves its mark.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

__attribute__((constructor)) static void LeaveMark() {
  const char* mark = std::getenv("MELTAR_PLANTED_MARK");
  if (!mark) return;
  const int fd = ::open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, "loaded\n", 7);
  ::close(fd);
}
