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
ddebs=("$work"/*-dbgsym_*.ddeb)
[[ -f ${ddebs[0]} ]] || { cat "$work/cpack.log"; echo "FAIL: cpack made no debug package"; exit 1; }
"$(dirname "$0")/check_deb.sh" "${debs[0]}" "${ddebs[0]}"
