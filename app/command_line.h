#pragma once
// The command line: --help and --version are answered without any display, so that they work
// over ssh and in a package build; every other argument is left to Qt and otherwise ignored.

#include <optional>

// Prints the answer and returns the exit status when the arguments ask for help or the version;
// nothing when the game should start. The application name and version must be set already.
std::optional<int> AnswerCommandLine(int argc, char* argv[]);
