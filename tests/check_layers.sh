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
#   forms/       anything but tests/, bench/, tools/ and app/
#   nothing outside app/ includes app/, nothing outside tools/ includes tools/, and no product
#   folder includes testing/, tests/ or bench/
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
mapfile -t not_app < <(sources game platform pictures sound tools stage forms testing tests bench)
mapfile -t not_tools < <(sources game platform pictures sound stage forms app testing tests bench)

forbid '<(Q|qt|xcb|X11/|wayland)' "game/ uses the window system; it talks to it only through platform/" "${game[@]}"
forbid '"(platform/qt|pictures|sound|tools|stage|forms|app|tests|bench)/' "game/ includes a layer above it" "${game[@]}"
forbid '<(Q|qt|xcb|X11/|wayland)' "platform/'s interfaces use Qt; that belongs in platform/qt/" "${interfaces[@]}"
forbid '"(game|pictures|sound|tools|stage|forms|app|tests|bench)/' "platform/ includes a layer above it" "${interfaces[@]}" "${platform_qt[@]}"
forbid '"(game|platform|sound|tools|stage|forms|app|tests|bench)/' "pictures/ includes another folder" "${pictures[@]}"
forbid '"(game|platform/qt|pictures|tools|stage|forms|app|tests|bench)/' "sound/ includes a layer above it or beside it" "${sound[@]}"
forbid '"(game|platform|sound|stage|forms|app|tests|bench)/' "tools/ includes more than pictures/" "${tools[@]}"
forbid '"(game|pictures|sound|tools|forms|app|tests|bench)/' "stage/ includes more than platform/" "${stage[@]}"
forbid '"(app|testing|tests|bench)/' "a product folder includes app/, testing/, tests/ or bench/" "${product[@]}"
forbid '"app/' "only app/ includes app/" "${not_app[@]}"
forbid '"tools/' "only tools/ includes tools/" "${not_tools[@]}"

((bad)) && exit 1
echo "layers: ${#product[@]} product files, every include within its layer"
