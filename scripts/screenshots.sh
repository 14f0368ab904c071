#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the screenshots of the AppStream metadata, assets/screenshots/*.png, from the real game
# on a private X server (Xvfb with openbox), driven with xdotool like the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh screenshots

cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)" --target meltar meltar_screenshots
# A plain desktop colour behind the windows instead of the X server's black.
tests/e2e/with_x.sh --screen 1280x720 bash -c \
  'xsetroot -solid "#5a7d9a" && "$@"' screenshots \
  build/test/testing/e2e/meltar_screenshots build/test/app/meltar assets/screenshots
