#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one command against an X server of its own (Xvfb on a free display, managed by a real
# window manager, so windows get real frames and title bars) and returns the command's status.
# Everything started here is stopped on the way out, also when the command fails or the script is
# interrupted.
#
#   with_x.sh [--screen WIDTHxHEIGHT] [--wm openbox|metacity|mutter|kwin|icewm|twm]
#             [--monitors WxH+X+Y[*],WxH+X+Y[*]...] command [arguments...]
#
# --wm picks the window manager (openbox by default; metacity draws a title-only frame as GNOME's
# and KDE's do; mutter and kwin are GNOME's and KDE's own, in their X11 form; twm announces no
# frame extents and knows nothing of EWMH). --monitors splits the screen into monitors, the one
# marked * primary; the screen is then as large as they need. The command sees the window
# manager's name in MELTAR_E2E_WM and the X server's and the window manager's process ids in
# MELTAR_X_PIDS. The end-to-end tests, the benchmarks (scripts/bench.sh) and the screenshots
# (scripts/screenshots.sh) all run on it.
set -u
harness_usage="[--screen WIDTHxHEIGHT] [--wm openbox|metacity|mutter|kwin|icewm|twm]\
 [--monitors WxH+X+Y[*],...] command [arguments...]"
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/e2e/harness.sh"

screen=1280x1024
wm=openbox
monitors=
while (($# > 0)); do
  case $1 in
    --screen) screen=${2-}; shift 2 || usage ;;
    --wm) wm=${2-}; shift 2 || usage ;;
    --monitors) monitors=${2-}; shift 2 || usage ;;
    *) break ;;
  esac
done
(($# == 0)) && usage
case $wm in openbox | metacity | mutter | kwin | icewm | twm) ;; *) usage ;; esac

# The screen holds every monitor.
if [[ -n $monitors ]]; then
  width=0 height=0
  IFS=, read -ra monitor_list <<<"$monitors"
  for m in "${monitor_list[@]}"; do
    [[ $m =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)\*?$ ]] || usage
    ((width = BASH_REMATCH[1] + BASH_REMATCH[3] > width ? BASH_REMATCH[1] + BASH_REMATCH[3] : width))
    ((height = BASH_REMATCH[2] + BASH_REMATCH[4] > height ? BASH_REMATCH[2] + BASH_REMATCH[4] : height))
  done
  screen=${width}x${height}
fi

harness_begin meltar-x

# Xvfb chooses a free display itself and writes its number to fd 3 once it takes connections,
# so parallel runs never race for a display number.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -dpi 96 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
harness_started "$xvfb_pid"
# Should this script be killed outright, the X server and the window manager go with it.
harness_watch "$xvfb_pid"

display_known() { [[ -s $work/display ]] || { kill -0 "$xvfb_pid" 2>/dev/null || return 2; false; }; }
poll 400 display_known || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# Monitors are set before the window manager starts, as a login finds them.
if [[ -n $monitors ]]; then
  first=1
  for m in "${monitor_list[@]}"; do
    [[ $m =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)(\*?)$ ]]
    name=monitor$((first++))
    [[ -n ${BASH_REMATCH[5]} ]] && name="*$name"
    # The first one takes the screen's output; millimetres as at 96 DPI.
    output=none
    ((first == 2)) && output=screen
    xrandr --setmonitor "$name" \
      "${BASH_REMATCH[1]}/$((BASH_REMATCH[1] * 254 / 960))x${BASH_REMATCH[2]}/$((BASH_REMATCH[2] * 254 / 960))+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}" \
      "$output" >>"$work/xrandr.log" 2>&1 || fail "xrandr could not set monitor $m"
  done
fi

# An empty home keeps any personal window-manager configuration out of the test.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
case $wm in
  openbox) HOME="$work/home" openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
  metacity) HOME="$work/home" metacity --replace >"$work/wm.log" 2>&1 & ;;
  # Both run without a session bus, which they only use for settings daemons and shortcuts.
  mutter)
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
      mutter --x11 --replace --sm-disable >"$work/wm.log" 2>&1 &
    ;;
  kwin)
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
      kwin_x11 --replace >"$work/wm.log" 2>&1 &
    ;;
  icewm) HOME="$work/home" icewm >"$work/wm.log" 2>&1 & ;;
  # Windows go where they ask, or anywhere: by default twm has the user place each by hand. Its
  # default fonts are not among the X server's built-in ones.
  twm)
    printf '%s\n' 'UsePPosition "on"' RandomPlacement NoGrabServer DecorateTransients \
      'TitleFont "fixed"' 'ResizeFont "fixed"' 'MenuFont "fixed"' 'IconFont "fixed"' \
      'IconManagerFont "fixed"' >"$work/home/.twmrc"
    HOME="$work/home" twm >"$work/wm.log" 2>&1 &
    ;;
esac
wm_pid=$!
harness_started "$wm_pid"
if [[ $wm == twm ]]; then
  # twm sets no EWMH property; this one it sets on taking over.
  wm_ready() { xprop -root _MIT_PRIORITY_COLORS 2>/dev/null | grep -q '='; }
else
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
fi
poll 400 wm_ready || fail "$wm did not take over the display $DISPLAY"
export MELTAR_E2E_WM=$wm
# The X server's and the window manager's processes, for a benchmark that counts their CPU.
export MELTAR_X_PIDS="$xvfb_pid $wm_pid"

# The game under test must use the X server, whatever the caller's environment says.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
# No session bus, and none to be found: left unset, libdbus tries to start one through the X
# display, fails, and leaves a buffer behind that LeakSanitizer reports at the game's exit.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
export LC_ALL=C.UTF-8
export NO_AT_BRIDGE=1

harness_run "$@"
