#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the game needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build qt6-base-dev qt6-multimedia-dev libxcb1-dev pkgconf \
  qt6-qpa-plugins qt6-wayland fonts-liberation2 libgl-dev libsndfile1-dev libsoxr-dev \
  libwayland-dev libxcb-icccm4-dev libxcb-ewmh-dev
cmake --preset release >/dev/null
cmake --build --preset release --target meltar
exec build/release/app/meltar "$@"
