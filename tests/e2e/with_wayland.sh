#!/usr/bin/env bash
# Runs one command against a Wayland compositor of its own (weston on its headless backend, with
# its own runtime folder and socket name) and returns the command's status. WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR name the compositor for the command; DISPLAY is left as it is, so this script
# can run inside with_x.sh for a session with both. Everything started here is stopped on the
# way out.
#
# With --xwayland, weston runs its own XWayland too, and DISPLAY names that instead: X clients
# then live under weston's window manager, which places windows itself and ignores their moves.
#
#   with_wayland.sh [--xwayland] [--screen WIDTHxHEIGHT] command [arguments...]
set -u

screen=1280x1024
xwayland=
while (($# > 0)); do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --xwayland) xwayland=--xwayland; shift ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: $0 [--xwayland] [--screen WIDTHxHEIGHT] command [arguments...]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/meltar-wayland.XXXXXX")
chmod 700 "$work"
weston_pid=
watch_pid=

stop() {
  local pid
  for pid in $watch_pid $weston_pid; do kill "$pid" 2>/dev/null; done
  [[ -n $weston_pid ]] && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

socket=meltar-$$
# weston's own helpers (panel, on-screen keyboard) are clients of the compositor only; an empty
# home keeps any personal weston.ini out of the test.
mkdir -p "$work/home"
HOME="$work/home" XDG_RUNTIME_DIR="$work" \
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 $xwayland \
  --width="${screen%x*}" --height="${screen#*x}" >"$work/weston.log" 2>&1 &
weston_pid=$!
(
  parent=$$
  while kill -0 "$parent" 2>/dev/null; do sleep 1; done
  kill "$weston_pid" 2>/dev/null
) >/dev/null 2>&1 &
watch_pid=$!

# Bounded: up to 400 looks of 50 ms each.
for ((tries = 400; tries > 0; tries--)); do
  [[ -S $work/$socket ]] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -S $work/$socket ]]; then
  echo "with_wayland.sh: weston did not start" >&2
  sed 's/^/  weston.log: /' "$work/weston.log" >&2
  exit 1
fi

if [[ -n $xwayland ]]; then
  # weston says which display its XWayland listens on; the server itself starts at the first
  # connection.
  display=
  for ((tries = 400; tries > 0; tries--)); do
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log")
    [[ -n $display ]] && break
    sleep 0.05
  done
  if [[ -z $display ]]; then
    echo "with_wayland.sh: weston did not start XWayland" >&2
    sed 's/^/  weston.log: /' "$work/weston.log" >&2
    exit 1
  fi
  export DISPLAY="$display"
fi

export XDG_RUNTIME_DIR="$work"
export WAYLAND_DISPLAY="$socket"
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
"$@"
status=$?
exit "$status"
