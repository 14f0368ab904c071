#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a .deb of the game as a distribution would: lintian --pedantic with no finding but the
# one explained below, for the package and its debug symbols; stripped binaries with no .comment,
# whose build ids the debug package carries; the Recommends that native Wayland needs; the
# package unpacked with `dpkg -x` into a scratch root has the layout its desktop file and
# metainfo point at; and the game found there, and a copy of it in a folder of its own as the
# manual page tells a user to make, start on a private X server and load their sound module.
#
#   check_deb.sh [--unfortified] PACKAGE.deb [PACKAGE-dbgsym.ddeb]
#
# --unfortified: the package of an unoptimised build (Debug, or None with no -O), where no call
# can be fortified; lintian's hardening-no-fortify-functions is then expected.
#
# Exit status 0 when all holds, 1 on a failure, 77 when a tool it needs is not installed.
set -u
unfortified=
if [[ ${1-} == --unfortified ]]; then
  unfortified=1
  shift
fi
deb=$1
ddeb=${2-}
here=$(cd "$(dirname "$0")" && pwd)

. "$here/checks.sh"
need_tools lintian dpkg xdotool xprop
scratch deb

echo "== lintian --pedantic -I -E $(basename "$deb") ${ddeb:+$(basename "$ddeb")}"
lintian --pedantic -I -E "$deb" ${ddeb:+"$ddeb"} >"$work/lintian.txt" 2>&1
grep -v 'running with root privileges' "$work/lintian.txt"
# Checked alone, without its source, lintian cannot tell that the debug package's documentation
# link points into its own source's package (meltar-dbgsym depends on meltar of the same
# version), and says so; nothing else is allowed.
while read -r finding; do
  fail "lintian: $finding"
done < <(grep -E '^[EWIPXO]:' "$work/lintian.txt" |
  grep -vE '^I: [a-z0-9-]+-dbgsym: cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package$' |
  if [[ -n $unfortified ]]; then grep -vE '^I: [a-z0-9-]+: hardening-no-fortify-functions '; else cat; fi)

echo "== control"
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[[ $recommends == *qt6-wayland* ]] || fail "qt6-wayland is not recommended"

echo "== dpkg -x"
root=$(realpath "$work")/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
(cd "$root" && find . -type f | sort)

echo "== binaries"
build_ids=()
while read -r elf; do
  sections=$(readelf -SW "$elf")
  grep -q ' \.comment ' <<<"$sections" && fail "$elf has a .comment section"
  grep -q ' \.symtab ' <<<"$sections" && fail "$elf is not stripped"
  id=$(readelf -n "$elf" 2>/dev/null | sed -n 's/.*Build ID: //p')
  echo "${elf#"$root"}: build id $id"
  build_ids+=("$id")
done < <(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print | sort)
if [[ -n $ddeb ]]; then
  debug_root=$work/debug
  dpkg -x "$ddeb" "$debug_root" || fail "dpkg -x $ddeb"
  [[ $(dpkg-deb -f "$ddeb" Depends) == "$(dpkg-deb -f "$deb" Package) (= $(dpkg-deb -f "$deb" Version))" ]] ||
    fail "the debug package does not depend on this very package"
  for id in "${build_ids[@]}"; do
    debug=$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [[ ! -f $debug ]]; then
      fail "no debug symbols for build id $id"
    elif ! readelf -SW "$debug" | grep -q ' \.debug_info '; then
      fail "$debug holds no debug information"
    fi
  done
fi
"$here/check_tree.sh" "$root/usr" games
case $? in
  0) ;;
  77) exit 77 ;;
  *) fail "the unpacked tree" ;;
esac

echo "== RUNPATH of the packaged binaries"
"$here/check_runpath.sh" "$root" || fail "a packaged binary can load from the working folder"

echo "== the unpacked game"
game=$root/usr/games/meltar
module=$(find "$root" -name 'meltar-sound.so' | head -n 1)
[[ -n $module ]] || fail "no sound module in the package"
startup_class=$(sed -n 's/^StartupWMClass=//p' "$root"/usr/share/applications/*.desktop)

# A cue file beside the executable makes the game load its sound module at start-up:
# a 0.1 s WAV of 8-bit silence.
wav() {
  local data=800
  printf 'RIFF'; printf "\\x$(printf %02x $(((36 + data) & 255)))\\x$(printf %02x $(((36 + data) >> 8)))\\x00\\x00"
  printf 'WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00'
  printf 'data'; printf "\\x$(printf %02x $((data & 255)))\\x$(printf %02x $((data >> 8)))\\x00\\x00"
  head -c "$data" /dev/zero | tr '\0' '\200'
}
wav >"$root/usr/games/1.WAV"

cat >"$work/run-game.sh" <<'EOF'
#!/usr/bin/env bash
# Under with_x.sh: starts the game, waits (bounded) for its window and its sound module, reports.
set -u
game=$1 module=$2 class=$3
"$game" >"$(dirname "$0")/game.log" 2>&1 &
pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --pid "$pid" --name 'Мельтар' 2>/dev/null | head -n 1)
  [[ -n $window ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
status=0
if [[ -z $window ]]; then
  echo "FAIL: no game window"; status=1
else
  echo "game window $window"
  wm_class=$(xprop -id "$window" WM_CLASS)
  echo "$wm_class"
  [[ $wm_class == *", \"$class\"" ]] || { echo "FAIL: window class is not StartupWMClass=$class"; status=1; }
fi
# The game decodes its cues once its windows are up, so the module may come a little after them.
loaded=
for _ in $(seq 200); do
  grep -qF "$module" "/proc/$pid/maps" 2>/dev/null && { loaded=1; break; }
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -n $loaded ]]; then
  echo "sound module loaded: $module"
else
  echo "FAIL: $module is not in /proc/$pid/maps"; status=1
fi
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the game did not end on SIGTERM"; kill -KILL "$pid"; status=1
fi
wait "$pid"
game_status=$?
((game_status == 0)) || { echo "FAIL: the game ended with status $game_status"; status=1; }
exit $status
EOF
chmod +x "$work/run-game.sh"
if [[ -x $game && -n $module ]]; then
  "$here/../e2e/with_x.sh" "$work/run-game.sh" "$game" "$module" "$startup_class" ||
    { fail "the unpacked game"; sed 's/^/  game: /' "$work/game.log"; }
fi

# A copy in a folder of the user's own, the executable and its module side by side, with the cue
# beside them: the way to sound cues without root.
copy=$work/copy
mkdir -p "$copy"
if [[ -x $game && -n $module ]]; then
  echo "== a copy of the game in $copy"
  cp "$game" "$module" "$copy/"
  wav >"$copy/1.WAV"
  "$here/../e2e/with_x.sh" "$work/run-game.sh" "$copy/meltar" "$copy/meltar-sound.so" \
    "$startup_class" || { fail "the copied game"; sed 's/^/  game: /' "$work/game.log"; }
fi

finish "package is clean"
