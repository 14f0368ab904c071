#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release, makes the Debian package with CPack and checks it: lintian with no error
# and no warning, the unpacked layout, and the unpacked game starting with its sound module.
# The package is left in build/release/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package

echo "== build (release)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "== package"
rm -f build/release/*.deb build/release/*.ddeb
(cd build/release && cpack -G DEB)
deb=$(ls build/release/*.deb)
ddeb=$(ls build/release/*-dbgsym_*.ddeb)
echo "== check $deb $ddeb"
tests/install/check_deb.sh "$deb" "$ddeb"
