// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: --help and --version are answered without any display, so that they work
// over ssh and in a package build. The help also lists the keys and the folders the cues are
// looked for in. Only -h, --help (and --help-all, not offered, its synonym), -v and --version
// are the game's; Qt's own options (-platform, -display, -style, -reverse, ...) and their values
// are left to Qt, and every other argument is ignored.

#include <optional>

// Prints the answer and returns the exit status when the arguments ask for help or the version:
// 0, or 1 when the answer could not be written; nothing when the game should start. The
// application name and version must be set already.
std::optional<int> AnswerCommandLine(int argc, char* argv[]);
