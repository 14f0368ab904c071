#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plants one wrong include (or name) at a time in a copy of the source folders and sees
# check_layers.sh fail with the rule's reason, naming the planted file; a plant where the rules
# allow it must pass. The untouched copy must pass first, or the rows would prove nothing.
#
#   check_layers_test.sh SOURCE_DIR
set -u
source_dir=$(cd "${1:?usage: $0 SOURCE_DIR}" && pwd) || exit 2
check=$source_dir/tests/check_layers.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in game platform pictures sound tools stage forms app testing tests bench; do
  cp -r "$source_dir/$folder" "$copy/"
done

if ! out=$("$check" "$copy" 2>&1); then
  echo "the untouched copy fails:"
  echo "$out"
  exit 1
fi

failed=0
# FILE, the line planted in it, and the start of the reason the check must give ("" where the
# plant is allowed and the check must pass).
rows=(
  "game/planted.cpp|#include <QWidget>|game/ uses the window system"
  "game/planted.h|#include \"forms/form1.h\"|game/ includes a layer above it"
  "platform/planted.h|#include <QString>|platform/'s interfaces use Qt"
  "platform/qt/planted.cpp|#include \"forms/form1.h\"|platform/ includes a layer above it"
  "pictures/planted.cpp|#include \"game/game.h\"|pictures/ includes another folder"
  "sound/planted.cpp|#include \"pictures/pictures.h\"|sound/ includes a layer above it or beside it"
  "tools/planted.cpp|#include \"game/game.h\"|tools/ includes more than pictures/"
  "forms/planted.cpp|#include \"tests/fakes.h\"|a product folder includes app/, tests/, testing/ or bench/"
  "sound/planted.cpp|#include \"testing/fakes.h\"|a product folder includes app/, tests/, testing/ or bench/"
  "game/planted.cpp|#include \"fakes.h\"|a product folder includes the test support (testing/)"
  "stage/planted.cpp|#include \"forms/form1.h\"|stage/ includes more than platform/"
  "platform/qt/planted.cpp|#include \"stage/stage.h\"|platform/ includes a layer above it"
  "game/planted.h|#include \"stage/stage.h\"|game/ includes a layer above it"
  "testing/planted.cpp|#include \"forms/form1.h\"|"
  "forms/planted.cpp|#include \"stage/stage.h\"|"
  "tests/planted.cpp|#include \"app/command_line.h\"|only app/ includes app/"
  "bench/planted.cpp|#include \"tools/planted.h\"|only tools/ includes tools/"
  "platform/qt/planted.cpp|#include <xcb/xcb.h>|X11 is asked only in platform/qt/x11/"
  "platform/qt/display/planted.cpp|#include <X11/Xlib.h>|X11 is asked only in platform/qt/x11/"
  "forms/planted.cpp|#include <xcb/xcb_icccm.h>|X11 is asked only in platform/qt/x11/"
  "app/planted.cpp|#  include <xcb/xcb.h>|X11 is asked only in platform/qt/x11/"
  "forms/planted.cpp|#include \"platform/qt/x11/connection.h\"|Qt's X connection is used only in platform/qt/x11/"
  "platform/qt/planted.cpp|#include \"platform/qt/x11/freed.h\"|Qt's X connection is used only in platform/qt/x11/"
  "platform/qt/x11/planted.cpp|#include <wayland-client.h>|the Wayland client library is used only in platform/qt/display/"
  "forms/planted.cpp|#include <wayland-client-core.h>|the Wayland client library is used only in platform/qt/display/"
  "forms/planted.cpp|const unsigned none = XCB_ATOM_NONE;|forms/ names xcb"
  "forms/planted.cpp|void Raise(xcb_window_t window);|forms/ names xcb"
  "platform/qt/x11/planted.cpp|#include <xcb/xcb.h>|"
  "platform/qt/x11/planted.cpp|#include \"platform/qt/x11/connection.h\"|"
  "platform/qt/display/planted.cpp|#include <wayland-client.h>|"
  "tests/planted.cpp|#include <xcb/xcb.h>|"
  "bench/planted.cpp|#include <wayland-client.h>|"
  "forms/planted.cpp|#include \"platform/qt/x11/window_position.h\"|"
)
for row in "${rows[@]}"; do
  IFS='|' read -r file line reason <<<"$row"
  printf '// SPDX-License-Identifier: GPL-3.0-or-later\n%s\n' "$line" >"$copy/$file"
  out=$("$check" "$copy" 2>&1)
  status=$?
  rm -f "$copy/$file"
  if [[ -z $reason ]]; then
    if ((status != 0)); then
      echo "FAIL: $file with '$line' is allowed, but the check failed:"
      sed 's/^/  /' <<<"$out"
      failed=1
    fi
  elif ((status == 0)); then
    echo "FAIL: $file with '$line' passed the check"
    failed=1
  elif [[ $out != *"$reason"* || $out != *"$file"* ]]; then
    echo "FAIL: $file with '$line' failed without '$reason' naming the file:"
    sed 's/^/  /' <<<"$out"
    failed=1
  fi
done
((failed)) && exit 1
echo "layers check: ${#rows[@]} plants judged as their rules say"
