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

# How long each step took, printed at the end.
steps=()
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  steps+=("$name $((SECONDS - start)) s")
}

echo "== build ($preset)"
cmake --preset "$preset" >/dev/null
step "build" cmake --build --preset "$preset" -j "$jobs"
echo "== tests"
step "tests" ctest --preset "$preset" -j "$jobs"

echo "== tests with sanitizers"
cmake --preset sanitize >/dev/null
step "sanitizer build" cmake --build --preset sanitize -j "$jobs"
# Any sanitizer report fails the test that made it (the preset sets ASAN_OPTIONS and UBSAN_OPTIONS).
step "sanitizer tests" ctest --preset sanitize -j "$jobs"
echo "== $SECONDS s on $jobs cores: $(IFS=,; echo "${steps[*]}" | sed 's/,/, /g')"
