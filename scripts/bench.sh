#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in Release, runs them on a private X server (Xvfb with openbox, set up
# by tests/e2e/with_x.sh as for the end-to-end tests and the screenshots) and prints one table of
# the figures against their goals. Start-up is measured again under metacity (title-only frames,
# as GNOME's and KDE's draw), and the transport of the pixels to the X server (shared memory or
# the socket) on a screen that holds a 2160 px target. Start-up and memory natively on Wayland
# are measured under sway, weston, mutter and kwin_wayland (tests/e2e/with_wayland.sh) against
# the same game on the Xvfb beside them. The figures are reported, never judged: nothing here
# fails on a time.
#
#   scripts/bench.sh [wobble] [click] [startup] [paint] [sound] [transport] [wayland]
#                                                                    (default: all seven)
#
# Environment: MELTAR_BENCH_BUILD (build folder, default build/bench), MELTAR_BENCH_SECONDS
# (length of each wobble series, default 10), MELTAR_BENCH_RUNS (start-ups of each program,
# default 15), MELTAR_BENCH_SERIES (click series per level, default 4), MELTAR_BENCH_ITERATIONS
# (paints per case, default 300), MELTAR_BENCH_CUES (cues played, default 40).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MELTAR_BENCH_BUILD:-build/bench}
# Built here, then measured by this script run again under tests/e2e/with_x.sh: the private X
# server of the end-to-end tests and the screenshots.
if [[ ${1-} != --on-display ]]; then
  for b in "$@"; do
    case "$b" in
      wobble | click | startup | paint | sound | transport | wayland) ;;
      *) echo "unknown benchmark: $b (wobble, click, startup, paint, sound, transport, wayland)"
        exit 2 ;;
    esac
  done
  # The Noto fonts make the system's font set a desktop's; start-up is also measured on a small
  # set.
  scripts/deps.sh bench
  echo "== build ($build, Release)"
  cmake --preset bench -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)"
  (($# == 0)) && set -- wobble click startup paint sound transport wayland
  wanted() {
    local which=$1
    shift
    [[ " $* " == *" $which "* ]]
  }
  rows=$(mktemp)
  trap 'rm -f "$rows"' EXIT
  export MELTAR_BENCH_ROWS=$rows
  status=0
  on_openbox=()
  for b in "$@"; do [[ $b != transport && $b != wayland ]] && on_openbox+=("$b"); done
  if ((${#on_openbox[@]} > 0)); then
    tests/e2e/with_x.sh "$0" --on-display "${on_openbox[@]}" || status=$?
  fi
  if wanted startup "$@"; then
    tests/e2e/with_x.sh --wm metacity "$0" --on-display startup || status=$?
  fi
  if wanted transport "$@"; then
    tests/e2e/with_x.sh --screen 2400x2400 "$0" --on-display transport || status=$?
  fi
  if wanted wayland "$@"; then
    for compositor in sway weston mutter kwin; do
      tests/e2e/with_x.sh tests/e2e/with_wayland.sh --compositor "$compositor" \
        "$0" --on-display wayland || status=$?
    done
  fi
  echo
  echo "== results (met: yes/NO; \"a/b\" judges the first figure, then the last)"
  awk -F'\t' '
    { fig[NR] = $2; val[NR] = $3; goal[NR] = $4; met[NR] = $5
      if (length($2) > w1) w1 = length($2); if (length($3) > w2) w2 = length($3)
      if (length($4) > w3) w3 = length($4) }
    END {
      if (w1 < 6) w1 = 6; if (w2 < 8) w2 = 8; if (w3 < 4) w3 = 4
      fmt = "%-" w1 "s | %-" w2 "s | %-" w3 "s | %s\n"
      printf fmt, "figure", "measured", "goal", "met"
      line = sprintf("%" (w1 + w2 + w3 + 15) "s", ""); gsub(/ /, "-", line); print line
      for (i = 1; i <= NR; ++i) printf fmt, fig[i], val[i], goal[i], met[i]
    }' "$rows"
  exit "$status"
fi
shift
benches=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== machine"
echo "  $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) CPUs," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "  X: Xvfb on $DISPLAY ($(xdpyinfo | awk '/dimensions:/ { print $2 }')) with $MELTAR_E2E_WM"
[[ -n ${MELTAR_E2E_COMPOSITOR-} ]] && echo "  Wayland: headless $MELTAR_E2E_COMPOSITOR"

run() {
  local name=$1
  shift
  echo
  echo "== $name: $*"
  local status=0
  "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  grep -v '^@row' "$work/$name.out" || true
  sed 's/^/  (stderr) /' "$work/$name.err"
  grep '^@row' "$work/$name.out" >>"$MELTAR_BENCH_ROWS" || true
  [ "$status" -eq 0 ] || echo "  ($name could not measure everything: exit status $status)"
  if ! xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; then
    echo "  (the X server has gone away: later figures need a display)"
  fi
}

bin="$build/bench"
for b in "${benches[@]}"; do
  case "$b" in
    wobble)
      MELTAR_BENCH_X_PIDS="$MELTAR_X_PIDS" \
        run wobble "$bin/bench_wobble" "${MELTAR_BENCH_SECONDS:-10}" ;;
    click)
      run click "$bin/bench_click" "${MELTAR_BENCH_SERIES:-4}"
      # Without X round trips: the game's own share.
      QT_QPA_PLATFORM=offscreen run click-offscreen "$bin/bench_click" "${MELTAR_BENCH_SERIES:-4}" ;;
    startup)
      # Both font sets in one run: the small one through a fontconfig file of its own.
      small="$PWD/bench/fonts-small.conf"
      FONTCONFIG_FILE="$small" fc-cache >/dev/null 2>&1 || true
      MELTAR_BENCH_FONT_SET="small font set, $(FONTCONFIG_FILE="$small" fc-list | wc -l) faces" \
        FONTCONFIG_FILE="$small" run startup-small-fonts "$bin/bench_startup" \
        "${MELTAR_BENCH_RUNS:-15}"
      MELTAR_BENCH_FONT_SET="desktop font set, $(fc-list | wc -l) faces" \
        run startup-desktop-fonts "$bin/bench_startup" "${MELTAR_BENCH_RUNS:-15}" ;;
    wayland) run "wayland-$MELTAR_E2E_COMPOSITOR" "$bin/bench_wayland" "${MELTAR_BENCH_RUNS:-15}" ;;
    paint) QT_QPA_PLATFORM=offscreen run paint "$bin/bench_paint" "${MELTAR_BENCH_ITERATIONS:-300}" ;;
    sound) run sound "$bin/bench_sound" "${MELTAR_BENCH_CUES:-40}" ;;
    transport)
      # Shared memory against the socket, in turn, three rounds: a shot and a whole-target repaint
      # at 409 and 2160 px until the server has the pixels, and the clicks on the game itself.
      for round in 1 2 3; do
        for t in MIT-SHM socket; do
          # Qt leaves shared memory out when the variable is set at all.
          way=(env -u QT_XCB_NO_MITSHM)
          [[ $t == socket ]] && way=(env QT_XCB_NO_MITSHM=1)
          MELTAR_BENCH_TRANSPORT="$t, round $round" QT_QPA_PLATFORM=xcb \
            run "paint-$t-$round" "${way[@]}" "$bin/bench_paint" "${MELTAR_BENCH_ITERATIONS:-300}"
          MELTAR_BENCH_TRANSPORT="$t, round $round" \
            run "click-$t-$round" "${way[@]}" "$bin/bench_click" "${MELTAR_BENCH_SERIES:-4}"
        done
      done ;;
  esac
done

