#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package of a build with CPack, into a scratch folder, and checks it.
#
#   check_package.sh BUILD_DIR
set -u
build=$(realpath "$1")
for tool in cpack dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/meltar-cpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/*.deb)
[[ -f ${debs[0]} ]] || { cat "$work/cpack.log"; echo "FAIL: cpack made no .deb"; exit 1; }
# A build with debug information makes a debug package too; one without (Release, MinSizeRel,
# None) makes none, and only the stripped package is checked.
ddebs=("$work"/*-dbgsym_*.ddeb)
options=()
if ! grep -q '^set(CPACK_MELTAR_FORTIFIED "ON")' "$build/CPackConfig.cmake"; then
  echo "checked as an unoptimised build (Debug, or no -O in the flags): its calls are not fortified"
  options=(--unfortified)
fi
if grep -q '^set(CPACK_DEBIAN_DEBUGINFO_PACKAGE "ON")' "$build/CPackConfig.cmake"; then
  [[ -f ${ddebs[0]} ]] || { cat "$work/cpack.log"; echo "FAIL: cpack made no debug package"; exit 1; }
  echo "checked: the package and its debug package (the build has debug information)"
  "$(dirname "$0")/check_deb.sh" "${options[@]}" "${debs[0]}" "${ddebs[0]}"
else
  [[ -f ${ddebs[0]} ]] && { echo "FAIL: a debug package from a build without debug information"; exit 1; }
  echo "checked: the package alone, with no debug package (the build has no debug information)"
  "$(dirname "$0")/check_deb.sh" "${options[@]}" "${debs[0]}"
fi
