# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a release build (scripts/package.sh does it and runs
# lintian on the result). Everything installed goes in; the dependencies are computed from the
# binaries by dpkg-shlibdeps.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Meltar developers")
set(CPACK_PACKAGE_CONTACT "${MELTAR_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "target-shooting game for one player")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Мельтар (Meltar) is a small target-shooting game for the desktop with a\n"
  "Russian user interface. The player chooses a series of 3, 5 or 10 shots and\n"
  "one of three difficulty levels, then shoots at a target window that jumps\n"
  "about the screen. Each shot leaves a bullet hole and scores up to 10 rings,\n"
  "times the level's coefficient; a results window logs the shots and the total.\n"
  "Optional sound cues are played from WAV files beside the executable.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces' digits are drawn in "Arial"; Liberation Sans has its metrics. Qt's Wayland platform
# plugin is a package of its own, and without it a Wayland session without XWayland has no
# display for the game.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")

# Debug symbols go in meltar-dbgsym (a .ddeb beside the .deb), as Debian ships them: CPack splits
# them off the binaries, which must therefore reach it unstripped (the release preset builds with
# -g). It strips what it splits; the compiler's version notes in .comment go before that, as
# dh_strip drops them. A build without debug information (Release, MinSizeRel, None without -g
# in the flags) has none to split: it makes no debug package, and CPack strips the binaries.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}} ")
if(flags MATCHES " -g(gdb[1-3]?|dwarf(-[0-9]+)?|[1-3])? ")
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
  set(CPACK_STRIP_FILES ON)
endif()
# Fortified calls need the optimiser, and a Debug build has none (MeltarCompileSettings.cmake):
# the package check then expects lintian's word that nothing is fortified.
if(MELTAR_HARDENING AND NOT build_type STREQUAL "DEBUG" AND flags MATCHES " -O([1-3sgz]|fast)? ")
  set(CPACK_MELTAR_FORTIFIED ON)
else()
  set(CPACK_MELTAR_FORTIFIED OFF)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/MeltarCPackStrip.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/MeltarCPackDebugPackage.cmake)

# Reproducible: every time stamp in the package is SOURCE_DATE_EPOCH, which cpack takes from the
# last commit when the caller has not set it (MeltarCPackProject.cmake), else from the newest
# release's date in NEWS for a source tree without its history.
execute_process(COMMAND date -u -d "${MELTAR_NEWS_DATE}" +%s
  OUTPUT_VARIABLE CPACK_MELTAR_NEWS_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_MELTAR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/MeltarCPackProject.cmake)

include(CPack)
