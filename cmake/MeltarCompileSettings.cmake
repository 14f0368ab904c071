# SPDX-License-Identifier: GPL-3.0-or-later
# Compile settings of the project's own targets: each target links meltar_compile_settings
# PRIVATE, so warnings and hardening reach our code and never a dependency's headers or targets.

add_library(meltar_compile_settings INTERFACE)
target_compile_options(meltar_compile_settings INTERFACE -Wall -Wextra -Wpedantic)

# What Debian's dpkg-buildflags turns on for a package: stack protector, fortified calls,
# format checks, read-only relocations bound at start-up, position-independent executables.
if(MELTAR_HARDENING AND NOT MELTAR_SANITIZE)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  target_compile_options(meltar_compile_settings INTERFACE
    -fstack-protector-strong -Wformat -Werror=format-security)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "MELTAR_HAVE${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      target_compile_options(meltar_compile_settings INTERFACE ${flag})
    endif()
  endforeach()
  # Fortified calls need the optimiser; a Debug build would only warn.
  target_compile_definitions(meltar_compile_settings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(meltar_compile_settings INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

# The sanitizers are a kind of build, not a target's setting: everything compiled and linked in
# this tree gets them, the test programs included.
if(MELTAR_SANITIZE)
  set(sanitize "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
  string(APPEND CMAKE_CXX_FLAGS " ${sanitize}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -fsanitize=address,undefined")
  endforeach()
endif()

# No RUNPATH at all: every library the game and its sound module link is the system's, and the
# module is loaded by its full path. qt_standard_project_setup() would add $ORIGIN/../lib, the
# parent folder's lib/ of a copy (/tmp/lib for one in /tmp/x), which any user can make. The
# binaries carry their (empty) installed RUNPATH from the start: a build RUNPATH would be padded
# with empty entries for rewriting at install, and the loader reads an empty entry as the
# working folder.
set(CMAKE_INSTALL_RPATH "")
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
# No path of the source or build tree in what is compiled (debug information, __FILE__), so that
# clones in different folders build the same bytes: the package is reproducible.
target_compile_options(meltar_compile_settings INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
