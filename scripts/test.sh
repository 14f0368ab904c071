#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need, builds with tests and runs the whole suite: once in
# a normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything the suite needs (scripts/packages.txt lists it).
scripts/deps.sh test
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
