#!/usr/bin/env bash
# Installs what the game needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build qt6-base-dev qt6-multimedia-dev libxcb1-dev \
  qt6-qpa-plugins fonts-liberation2 libgl-dev
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMELTAR_BUILD_TESTS=OFF -DMELTAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target meltar
exec build/release/app/meltar "$@"
