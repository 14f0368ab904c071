// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display/display_environment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform_qt {

namespace {

std::string Shown(const std::optional<std::string>& value) {
  return value ? *value : std::string("(not set)");
}

std::string ShownArgument(const std::string& value) {
  return value.empty() ? std::string("\"\"") : value;
}

// Qt's own option: "-name" and "--name" alike.
bool IsOption(std::string_view arg, std::string_view name) {
  // Dropping one dash turns "--display" into "-display", which then matches on length, dash and
  // name. "---display" and "-display=:1" match nothing.
  if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
  return arg.size() == name.size() + 1 && arg[0] == '-' && arg.substr(1) == name;
}

// A -visual value as Qt reads it: a number in C notation, anything else asks for none.
std::optional<unsigned> VisualId(const char* text) {
  // strtoul reports overflow only through errno and never clears it, so a value left by an earlier
  // call would reject a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 0);
  // Base 0 takes "0x21", "041" and "33" all as 33. Empty text, trailing characters and overflow
  // give nothing, and the upper bound keeps the cast from losing bits.
  if (errno != 0 || end == text || *end != '\0' || id >= 0xffffffffUL) return std::nullopt;
  return static_cast<unsigned>(id);
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

DisplayEnvironment DisplayEnvironment::FromProcess(int argc, char** argv) {
  DisplayEnvironment env;
  env.userPlatform = EnvironmentVariable("QT_QPA_PLATFORM");
  // The options as Qt takes them off the command line, the last of each winning: first those of
  // the application object, which pass everything else on, then the X platform's own.
  std::vector<const char*> passed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // Worked out afresh for each argument, since an earlier -platform changes it: after "-platform
    // wayland", -geometry is passed on, but ahead of it -geometry is dropped with its value.
    const bool xcbIsDefault = !env.userPlatform || env.userPlatform->rfind("xcb", 0) == 0;
    if (arg.empty() || arg[0] != '-') {
      passed.push_back(argv[i]);
    } else if (IsOption(arg, "platform")) {
      // A trailing -platform without a value leaves the environment's choice standing.
      if (++i < argc) {
        env.userPlatform = std::string(argv[i]);
        env.platformFromArguments = true;
      }
    } else if (IsOption(arg, "platformpluginpath") || IsOption(arg, "platformtheme") ||
               IsOption(arg, "qwindowgeometry") || IsOption(arg, "qwindowtitle") ||
               IsOption(arg, "qwindowicon") ||
               (xcbIsDefault && (IsOption(arg, "geometry") || IsOption(arg, "title") ||
                                 IsOption(arg, "icon")))) {
      // The value goes with its option, so one that looks like "-display" is not taken for an
      // option.
      ++i;
    } else {
      passed.push_back(argv[i]);
    }
  }
  env.display = EnvironmentVariable("DISPLAY");
  // This pass needs the filtered list: an option still has its value right behind it here, and one
  // at the very end is ignored.
  for (size_t i = 0; i < passed.size(); ++i) {
    const std::string_view arg(passed[i]);
    const bool hasValue = i + 1 < passed.size();
    if (IsOption(arg, "display") && hasValue) {
      env.display = std::string(passed[++i]);
      env.displayFromArguments = true;
    } else if (IsOption(arg, "visual") && hasValue) {
      // An unreadable value clears an earlier one: "-visual 0x21 -visual abc" ends with no visual.
      env.visual = VisualId(passed[++i]);
    } else if (IsOption(arg, "name") && hasValue) {
      ++i;
    }
  }
  env.waylandDisplay = EnvironmentVariable("WAYLAND_DISPLAY");
  env.waylandSocket = EnvironmentVariable("WAYLAND_SOCKET");
  env.runtimeDir = EnvironmentVariable("XDG_RUNTIME_DIR");
  env.sessionType = EnvironmentVariable("XDG_SESSION_TYPE");
  return env;
}

std::string WaylandSocketPath(const DisplayEnvironment& env) {
  std::string name;
  if (env.waylandDisplay) {
    name = *env.waylandDisplay;
  } else if (env.sessionType == "wayland") {
    name = "wayland-0";  // where a client looks when the session names no socket
  } else {
    return {};
  }
  // front() needs a non-empty name, which holds because EnvironmentVariable turns an empty
  // WAYLAND_DISPLAY into an unset one.
  if (name.front() == '/') return name;
  if (!env.runtimeDir) return {};
  return *env.runtimeDir + "/" + name;
}

std::string NoDisplayMessage(const DisplayEnvironment& env) {
  std::string line = "meltar: cannot open a display (";
  // The flag is set only together with display, so the dereference holds a value; an empty one
  // shows as "".
  line += env.displayFromArguments ? "-display " + ShownArgument(*env.display)
                                   : "DISPLAY=" + Shown(env.display);
  if (env.visual) {
    // The longest text is "0xfffffffe", ten characters and the closing NUL.
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", *env.visual);
    line += ", -visual " + std::string(id);
  }
  line += ", WAYLAND_DISPLAY=" + Shown(env.waylandDisplay);
  if (env.waylandSocket) line += ", WAYLAND_SOCKET=" + *env.waylandSocket;
  if (env.userPlatform) {
    line += env.platformFromArguments ? ", -platform " + ShownArgument(*env.userPlatform)
                                      : ", QT_QPA_PLATFORM=" + *env.userPlatform;
  }
  return line + ")";
}

}  // namespace platform_qt
