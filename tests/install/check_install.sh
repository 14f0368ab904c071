#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch prefix with `cmake --install` and checks the installed tree.
#
#   check_install.sh BUILD_DIR BINDIR
set -u
build=$1
bindir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/meltar-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
"$(dirname "$0")/check_tree.sh" "$work/usr" "$bindir"
