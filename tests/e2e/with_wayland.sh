#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one command against a Wayland compositor of its own, headless, with its own runtime folder
# and socket name, and returns the command's status. WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the
# compositor for the command; DISPLAY is left as it is, so this script can run inside with_x.sh
# for a session with both. Everything started here is stopped on the way out.
#
# --compositor picks the compositor: weston (the default), sway, mutter (GNOME's) or kwin (KDE's
# kwin_wayland). With --xwayland it runs its own XWayland too, and DISPLAY names that instead:
# X clients then live under the compositor's own window manager. The command sees the
# compositor's name in MELTAR_E2E_COMPOSITOR. mutter and kwin get a session bus of their own,
# which the command finds in MELTAR_E2E_BUS (its own DBUS_SESSION_BUS_ADDRESS is left as it is):
# there they offer their screen to a capture (meltar_screen_capture), mutter's through a PipeWire
# daemon started here beside it. --scale gives sway's output a scale factor: the logical screen
# is the size divided by it.
#
#   with_wayland.sh [--compositor weston|sway|mutter|kwin] [--xwayland] [--screen WIDTHxHEIGHT]
#                   [--scale FACTOR] command [arguments...]
set -u
harness_usage="[--compositor weston|sway|mutter|kwin] [--xwayland] [--screen WIDTHxHEIGHT]\
 [--scale FACTOR] command [arguments...]"
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/e2e/harness.sh"

screen=1280x1024
scale=1
xwayland=
compositor=weston
while (($# > 0)); do
  case $1 in
    --screen) screen=${2-}; shift 2 || usage ;;
    --scale) scale=${2-}; shift 2 || usage ;;
    --compositor) compositor=${2-}; shift 2 || usage ;;
    --xwayland) xwayland=1; shift ;;
    *) break ;;
  esac
done
(($# == 0)) && usage
case $compositor in weston | sway | mutter | kwin) ;; *) usage ;; esac
width=${screen%x*} height=${screen#*x}

harness_begin meltar-wayland
chmod 755 "$work"
runtime=$work/runtime
mkdir -p "$runtime" "$work/home"
chmod 700 "$runtime"
compositor_pid=
bus_pid=
pipewire_pids=

# The session the compositor started (below) ends first.
harness_before_stop() { [[ -s $work/session.pid ]] && kill "$(cat "$work/session.pid")" 2>/dev/null; }

# Bounded: up to 400 looks of 50 ms each, given up once the compositor has gone.
wait_for() { poll 400 while_compositor_runs "$@"; }
while_compositor_runs() {
  "$@" && return 0
  [[ -z $compositor_pid ]] || kill -0 "$compositor_pid" 2>/dev/null || return 2
  return 1
}

# What mutter, kwin and sway start once they are up: it tells this script the displays they give
# their clients, then waits to be stopped.
# Where the compositor runs as another user, its XWayland lets this one in.
cat >"$work/session.sh" <<EOF
#!/bin/sh
echo \$\$ >"$work/session.pid"
if [ -n "\${DISPLAY-}" ] && [ "\$(id -u)" != "$(id -u)" ]; then
  xhost +si:localuser:$(id -un) >/dev/null 2>&1
fi
printf '%s\n%s\n' "\${DISPLAY-}" "\${XAUTHORITY-}" >"$work/display.new"
mv "$work/display.new" "$work/display"
exec sleep 100000
EOF
chmod 755 "$work/session.sh"

socket=meltar-$$
bus=
# A session bus for the compositor, stopped with it.
own_bus() {
  bus="unix:path=$work/bus"
  dbus-daemon --session --nofork --nopidfile --address="$bus" >"$work/bus.log" 2>&1 &
  bus_pid=$!
  harness_started "$bus_pid"
  wait_for test -S "$work/bus" || fail "no session bus for $compositor"
}
# An empty home keeps any personal configuration out of the test; no session bus but mutter's and
# kwin's own below: the others use one only for settings daemons, portals and shortcuts.
common_env=(HOME="$work/home" XDG_RUNTIME_DIR="$runtime"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" XDG_CONFIG_HOME="$work/home/.config")
case $compositor in
  weston)
    weston_x=
    [[ -n $xwayland ]] && weston_x=--xwayland
    env "${common_env[@]}" weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
      $weston_x --width="$width" --height="$height" >"$work/compositor.log" 2>&1 &
    ;;
  sway)
    # Floating windows stay where the program's size puts them, centred, as a tiling user who
    # floats the game would have them; sway floats a window of fixed size by itself.
    {
      echo "output HEADLESS-1 mode ${width}x${height} position 0 0 scale $scale"
      if [[ -n $xwayland ]]; then echo "xwayland force"; else echo "xwayland disable"; fi
      echo "exec $work/session.sh"
    } >"$work/sway.conf"
    # sway refuses to run as root: as root, it runs as nobody, in folders of its own.
    as_user=()
    if (($(id -u) == 0)); then
      chown -R nobody: "$work"
      as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
    fi
    "${as_user[@]}" env "${common_env[@]}" PATH="$PATH" WLR_BACKENDS=headless \
      WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WAYLAND_DISPLAY= DISPLAY= \
      sway -c "$work/sway.conf" >"$work/compositor.log" 2>&1 &
    ;;
  mutter)
    mutter_x=--no-x11
    [[ -n $xwayland ]] && mutter_x=
    # mutter insists on a session bus: one of its own, stopped with it.
    own_bus
    # Its screen casts go out through PipeWire, a daemon of its own with its session manager.
    env "${common_env[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" pipewire >"$work/pipewire.log" 2>&1 &
    pipewire_pids=$!
    harness_started "$pipewire_pids"
    wait_for test -S "$runtime/pipewire-0" || fail "PipeWire did not start"
    env "${common_env[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" wireplumber >"$work/wireplumber.log" 2>&1 &
    pipewire_pids="$pipewire_pids $!"
    harness_started $!
    env "${common_env[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" WAYLAND_DISPLAY= \
      DISPLAY= mutter --wayland --headless --virtual-monitor "${width}x${height}" $mutter_x \
      --wayland-display="$socket" -- "$work/session.sh" >"$work/compositor.log" 2>&1 &
    ;;
  kwin)
    # Debian gives kwin_wayland a file capability (to raise its own limits) that a container may
    # refuse at exec; without it, it runs all the same.
    if ! kwin_wayland --version >/dev/null 2>&1 && (($(id -u) == 0)); then
      setcap -r "$(command -v kwin_wayland)" 2>/dev/null
    fi
    kwin_x=
    [[ -n $xwayland ]] && kwin_x=--xwayland
    # A bus for its screenshot interface, which like its fake input protocol is open to any
    # client: the test's capture and input are no programs of the desktop's.
    own_bus
    env "${common_env[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
      KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
      WAYLAND_DISPLAY= DISPLAY= QT_QPA_PLATFORM= kwin_wayland --virtual \
      --width "$width" --height "$height" --socket "$socket" $kwin_x --no-lockscreen \
      --no-global-shortcuts --no-kactivities --exit-with-session "$work/session.sh" \
      >"$work/compositor.log" 2>&1 &
    ;;
esac
compositor_pid=$!
harness_started "$compositor_pid"
harness_watch "$compositor_pid" $bus_pid $pipewire_pids

if [[ $compositor == weston ]]; then
  wait_for test -S "$runtime/$socket" || fail "weston did not start"
  if [[ -n $xwayland ]]; then
    # weston says which display its XWayland listens on; the server itself starts at the first
    # connection.
    weston_display() {
      display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/compositor.log")
      [[ -n $display ]]
    }
    wait_for weston_display || fail "weston did not start XWayland"
    export DISPLAY="$display"
  fi
else
  wait_for test -s "$work/display" || fail "$compositor did not start"
  if [[ $compositor == sway ]]; then
    # sway names its socket itself.
    for s in "$runtime"/wayland-*; do [[ -S $s ]] && socket=${s##*/} && break; done
  fi
  [[ -S $runtime/$socket ]] || fail "$compositor has no socket $socket"
  if [[ -n $xwayland ]]; then
    { read -r display; read -r xauthority; } <"$work/display"
    [[ -n $display ]] || fail "$compositor did not start XWayland"
    export DISPLAY="$display"
    [[ -n $xauthority ]] && export XAUTHORITY="$xauthority"
  fi
fi

export XDG_RUNTIME_DIR="$runtime"
export WAYLAND_DISPLAY="$socket"
export MELTAR_E2E_COMPOSITOR=$compositor
if [[ -n $bus ]]; then export MELTAR_E2E_BUS=$bus; else unset MELTAR_E2E_BUS; fi
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
harness_run "$@"
