#!/usr/bin/env bash
# Installs what the build and the tests need, builds with tests and runs the whole suite: once in
# a normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++ cmake ninja-build qt6-base-dev qt6-multimedia-dev libxcb1-dev \
  qt6-qpa-plugins fonts-liberation2 libgl-dev xvfb xauth openbox x11-utils xdotool wmctrl \
  imagemagick procps
jobs=$(nproc)

echo "== build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
echo "== tests"
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== tests with sanitizers"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELTAR_SANITIZE=ON \
  -DMELTAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
# Any sanitizer report fails the test that made it.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
