#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release, makes the Debian package with CPack and checks it: lintian with no error
# and no warning, the unpacked layout, and the unpacked game starting with its sound module.
# The package is left in build/release/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build qt6-base-dev qt6-multimedia-dev libxcb1-dev pkgconf \
  qt6-qpa-plugins fonts-liberation2 libgl-dev libwayland-dev dpkg-dev file lintian desktop-file-utils \
  appstream xvfb xauth openbox x11-utils xdotool man-db mandoc locales
# The sound module: libsndfile decodes the cues, libsoxr resamples them.
scripts/deps.sh libsndfile1-dev libsoxr-dev
# The window-manager protocols, ICCCM's and EWMH's.
scripts/deps.sh libxcb-icccm4-dev libxcb-ewmh-dev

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
