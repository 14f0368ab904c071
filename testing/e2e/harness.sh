# SPDX-License-Identifier: GPL-3.0-or-later
# The shell harness of the end-to-end runs, sourced by tests/e2e/with_x.sh and with_wayland.sh:
# the usage line, a work folder of the run's own, everything the run starts stopped on the way
# out (also when the command fails or the script is interrupted), a failure that shows the logs
# kept in the work folder, bounded polling, and the command's own status as the exit status.
#
# The script sets harness_usage (its options and operands) before sourcing this, calls
# harness_begin once, names each process it starts to harness_started, and ends with
# harness_run "$@". A function harness_before_stop, where the script defines one, runs first on
# the way out.

usage() {
  echo "usage: $0 $harness_usage" >&2
  exit 2
}

harness_pids=()

# harness_begin PREFIX: the work folder, $work, and the way out.
harness_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap harness_stop EXIT
  trap 'exit 143' TERM INT HUP
}

# The processes the run started, stopped in the reverse order, each waited for.
harness_started() { harness_pids+=("$@"); }

harness_stop() {
  local i
  declare -F harness_before_stop >/dev/null && harness_before_stop
  for ((i = ${#harness_pids[@]} - 1; i >= 0; i--)); do
    kill "${harness_pids[i]}" 2>/dev/null && wait "${harness_pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}

# harness_watch PID...: should this script be killed outright, these go with it.
harness_watch() {
  (
    parent=$$
    while kill -0 "$parent" 2>/dev/null; do sleep 1; done
    kill "$@" 2>/dev/null
  ) >/dev/null 2>&1 &
  harness_started $!
}

fail() {
  local log
  echo "${0##*/}: $1" >&2
  for log in "$work"/*.log; do [[ -s $log ]] && sed "s|^|  ${log##*/}: |" "$log" >&2; done
  exit 1
}

# Bounded polling: up to $1 tries of 50 ms each; a check that answers 2 gives up at once.
poll() {
  local tries=$1
  shift
  local rc
  while ((tries-- > 0)); do
    "$@"
    rc=$?
    ((rc == 0)) && return 0
    ((rc == 2)) && return 1  # will never come true
    sleep 0.05
  done
  return 1
}

# The command, with the run's status its own.
harness_run() {
  "$@"
  exit $?
}
