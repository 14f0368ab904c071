#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source folder includes a layer it must not, naming every offending line:
#   game/        the game's own headers, platform/'s interfaces (not platform/qt/) and the
#                standard library; no Qt, no window system
#   platform/    (its interfaces) itself and the standard library only
#   platform/qt/ platform/ only of the project's folders
#   pictures/    pictures/ only
#   sound/       sound/ and platform/'s interfaces
#   tools/       pictures/ only of the project's folders (they are run while the game is built)
#   stage/       platform/ and platform/qt/ only of the project's folders
#   forms/       anything but tests/, testing/, bench/, tools/ and app/, and no X11 of its own:
#                it names no xcb, and reaches X11 only through the interfaces of platform/qt/x11/
#   testing/     (the test support) any product folder
#   X11 (xcb, Xlib) is included only in platform/qt/x11/ of the product, and x11/connection.h,
#   which hands out Qt's X connection, only there too; the Wayland client library only in
#   platform/qt/display/ (the display probes, before Qt starts). tests/ and bench/ may use both.
#   nothing outside app/ includes app/, nothing outside tools/ includes tools/, and no product
#   folder includes tests/, testing/ (by its path or by the name of one of its headers) or bench/
#
#   check_layers.sh SOURCE_DIR
set -u
cd "${1:?usage: $0 SOURCE_DIR}" || exit 2

bad=0
# forbid FILES... -- PATTERN REASON: every include line of FILES matching PATTERN is a fault.
forbid() {
  local pattern=$1 reason=$2
  shift 2
  (($# == 0)) && return
  local hits
  hits=$(grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" "$@")
  if [[ -n $hits ]]; then
    echo "$reason:"
    sed 's/^/  /' <<<"$hits"
    bad=1
  fi
}
sources() { find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) 2>/dev/null; }

mapfile -t game < <(sources game)
mapfile -t interfaces < <(find platform -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \))
mapfile -t platform_qt < <(sources platform/qt)
mapfile -t pictures < <(sources pictures)
mapfile -t sound < <(sources sound)
mapfile -t tools < <(sources tools)
mapfile -t stage < <(sources stage)
mapfile -t forms < <(sources forms)
mapfile -t product < <(sources game platform pictures sound tools stage forms)
mapfile -t not_app < <(sources game platform pictures sound tools stage forms tests testing bench)
mapfile -t not_tools < <(sources game platform pictures sound stage forms app tests testing bench)
mapfile -t not_x11 < <(sources game platform pictures sound tools stage forms app | grep -v '^platform/qt/x11/')
mapfile -t not_display < <(sources game platform pictures sound tools stage forms app |
  grep -v '^platform/qt/display/')
# The test support's headers by name: testing/ is on the include path of what links its targets.
support_headers=$(find testing -type f -name '*.h' -printf '%f\n' 2>/dev/null | sed 's/\./\\./g' |
  paste -sd '|')

forbid '<(Q|qt|xcb|X11/|wayland)' "game/ uses the window system; it talks to it only through platform/" "${game[@]}"
forbid '"(platform/qt|pictures|sound|tools|stage|forms|app|tests|bench)/' "game/ includes a layer above it" "${game[@]}"
forbid '<(Q|qt|xcb|X11/|wayland)' "platform/'s interfaces use Qt; that belongs in platform/qt/" "${interfaces[@]}"
forbid '"(game|pictures|sound|tools|stage|forms|app|tests|bench)/' "platform/ includes a layer above it" "${interfaces[@]}" "${platform_qt[@]}"
forbid '"(game|platform|sound|tools|stage|forms|app|tests|bench)/' "pictures/ includes another folder" "${pictures[@]}"
forbid '"(game|platform/qt|pictures|tools|stage|forms|app|tests|bench)/' "sound/ includes a layer above it or beside it" "${sound[@]}"
forbid '"(game|platform|sound|stage|forms|app|tests|bench)/' "tools/ includes more than pictures/" "${tools[@]}"
forbid '"(game|pictures|sound|tools|forms|app|tests|bench)/' "stage/ includes more than platform/" "${stage[@]}"
forbid '"(app|tests|testing|bench)/' "a product folder includes app/, tests/, testing/ or bench/" "${product[@]}"
[[ -n $support_headers ]] &&
  forbid "\"($support_headers)\"" "a product folder includes the test support (testing/)" "${product[@]}"
forbid '"app/' "only app/ includes app/" "${not_app[@]}"
forbid '<(xcb/|X11/)' "X11 is asked only in platform/qt/x11/" "${not_x11[@]}"
forbid '"platform/qt/x11/(connection|freed)\.h"' \
  "Qt's X connection is used only in platform/qt/x11/" "${not_x11[@]}"
forbid '<wayland-' "the Wayland client library is used only in platform/qt/display/" \
  "${not_display[@]}"
# Not only its includes: forms/ names no X11 call or type at all.
if ((${#forms[@]})) && hits=$(grep -nHw -E 'xcb_[a-z0-9_]+|xcb|XCB_[A-Z0-9_]+' "${forms[@]}"); then
  echo "forms/ names xcb; X11 belongs in platform/qt/x11/:"
  sed 's/^/  /' <<<"$hits"
  bad=1
fi
forbid '"tools/' "only tools/ includes tools/" "${not_tools[@]}"

((bad)) && exit 1
echo "layers: ${#product[@]} product files, every include within its layer"
