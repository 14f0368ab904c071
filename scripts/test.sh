#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need, builds with tests and runs the whole suite: once in
# a normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build qt6-base-dev qt6-multimedia-dev libxcb1-dev pkgconf \
  qt6-qpa-plugins fonts-liberation2 libgl-dev xvfb xauth openbox x11-utils xdotool wmctrl \
  imagemagick procps qt6-svg-dev dpkg-dev file lintian desktop-file-utils appstream \
  qt6-base-private-dev qt6-wayland weston xwayland \
  metacity x11-xserver-utils qt6-gtk-platformtheme gnome-themes-extra \
  mutter kwin-x11 kwin-style-breeze twm icewm
# The sound cues: libsndfile to decode them, libsoxr to resample them, a private PulseAudio to
# hear them, FFTW to look at their spectra.
scripts/deps.sh libsndfile1-dev libsoxr-dev pulseaudio pulseaudio-utils libfftw3-dev
# The display probe's Wayland round trip.
scripts/deps.sh libwayland-dev
# The window-manager protocols, ICCCM's and EWMH's.
scripts/deps.sh libxcb-icccm4-dev libxcb-ewmh-dev
# A screen reader's view through AT-SPI; the manual pages' checkers and a Russian locale's data.
scripts/deps.sh at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus libglib2.0-bin \
  man-db mandoc locales
# Wayland compositors beyond weston: sway (with grim for its screenshots), GNOME's mutter (on a
# session bus of its own) and KDE's kwin_wayland (its file capability removed with setcap).
scripts/deps.sh sway grim dbus-daemon kwin-wayland libcap2-bin
jobs=$(nproc)
# CI builds with warnings as errors; otherwise the same build and tests.
preset=test
[[ ${CI-} == true ]] && preset=ci

echo "== build ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
echo "== tests"
ctest --preset "$preset" -j "$jobs"

echo "== tests with sanitizers"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
# Any sanitizer report fails the test that made it (the preset sets ASAN_OPTIONS and UBSAN_OPTIONS).
ctest --preset sanitize -j "$jobs"
