#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them on a private X server (Xvfb with openbox) and prints
# one table of the figures against their goals. The figures are reported, never judged: nothing
# here fails on a time.
#
#   scripts/bench.sh [wobble] [click] [startup] [paint] [sound]     (default: all five)
#
# Environment: MELTAR_BENCH_BUILD (build folder, default build/bench), MELTAR_BENCH_SECONDS
# (length of each wobble series, default 10), MELTAR_BENCH_RUNS (start-ups of each program,
# default 15), MELTAR_BENCH_SERIES (click series per level, default 4), MELTAR_BENCH_ITERATIONS
# (paints per case, default 300), MELTAR_BENCH_CUES (cues played, default 40).
set -euo pipefail
cd "$(dirname "$0")/.."
# The Noto fonts make the system's font set a desktop's; start-up is also measured on a small set.
scripts/deps.sh g++ cmake ninja-build qt6-base-dev qt6-multimedia-dev libxcb1-dev pkgconf \
  qt6-qpa-plugins fonts-liberation2 libgl-dev xvfb openbox x11-utils \
  libsndfile1-dev pulseaudio pulseaudio-utils fontconfig fonts-noto-core fonts-noto-cjk

build=${MELTAR_BENCH_BUILD:-build/bench}
benches=("$@")
[ ${#benches[@]} -eq 0 ] && benches=(wobble click startup paint sound)

echo "== build ($build, Release)"
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Our own display, whatever the caller runs: the game moves its window, so no Wayland.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

echo "== machine"
echo "  $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) CPUs," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "  X: Xvfb on $DISPLAY (1280x1024x24) with openbox"

run() {
  local name=$1
  shift
  echo
  echo "== $name: $*"
  local status=0
  "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  grep -v '^@row' "$work/$name.out" || true
  sed 's/^/  (stderr) /' "$work/$name.err"
  grep '^@row' "$work/$name.out" >>"$work/rows" || true
  [ "$status" -eq 0 ] || echo "  ($name could not measure everything: exit status $status)"
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "  (the X server has gone away: later figures need a display)"
  fi
}

bin="$build/bench"
touch "$work/rows"
for b in "${benches[@]}"; do
  case "$b" in
    wobble)
      MELTAR_BENCH_X_PIDS="$xvfb_pid $wm_pid" \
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
    paint) QT_QPA_PLATFORM=offscreen run paint "$bin/bench_paint" "${MELTAR_BENCH_ITERATIONS:-300}" ;;
    sound) run sound "$bin/bench_sound" "${MELTAR_BENCH_CUES:-40}" ;;
    *) echo "unknown benchmark: $b (wobble, click, startup, paint, sound)"; exit 2 ;;
  esac
done

echo
echo "== results (met: yes/NO; \"a/b\" judges the mean, then the maximum)"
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
  }' "$work/rows"
