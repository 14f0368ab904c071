#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the end-to-end tests round after round on a machine kept busy, then once more pinned to two
# cores, and prints for each test how many rounds it failed. A test that fails in any round has a
# cause to find. Exits 1 when any round failed.
#
#   scripts/soak.sh [--cpus LIST] [--regex RE] [ROUNDS]
#
# ROUNDS (default 10) loaded rounds: one busy loop per core the tests may use, the tests as many
# at once as there are such cores. --cpus pins everything to those cores (taskset's list, e.g.
# 12-14), as a smaller machine would be; --regex runs only the tests whose names match. The last
# round runs without the busy loops, pinned to two of the cores.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=10 cpus="" regex="" builddir=build/test
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --regex) regex=$2; shift 2 ;;
    -h|--help) sed -n '3,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) rounds=$1; shift ;;
  esac
done
[[ $rounds =~ ^[0-9]+$ ]] || { echo "soak: ROUNDS must be a whole number" >&2; exit 2; }

scripts/deps.sh test
pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
fi
"${pin[@]}" cmake --preset test >/dev/null
"${pin[@]}" cmake --build --preset test
# The cores the tests may run on, as a list taskset reads.
allowed=$("${pin[@]}" sh -c 'taskset -pc $$' | sed 's/.*: //')
mapfile -t cores < <(python3 -c '
import sys
cores = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cores += range(int(a), int(b or a) + 1)
print(*cores, sep="\n")' "$allowed")
two="${cores[0]},${cores[1]:-${cores[0]}}"

work=$(mktemp -d)
loops=()
stop_loops() {
  [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2>/dev/null || true
  wait "${loops[@]}" 2>/dev/null || true
  loops=()
}
trap 'stop_loops; rm -rf "$work"' EXIT

filter=(-L e2e)
[ -n "$regex" ] && filter+=(-R "$regex")

# One round: ctest with `$1` jobs on cores `$2`; the names of the failed tests go to $work/failed.
round() {
  local jobs=$1 on=$2 name=$3
  local log="$work/$name.log"
  local status=0
  taskset -c "$on" ctest --test-dir "$builddir" "${filter[@]}" -j "$jobs" --output-on-failure \
    >"$log" 2>&1 || status=$?
  local failed="$builddir/Testing/Temporary/LastTestsFailed.log"
  if [ "$status" -ne 0 ]; then
    if [ -s "$failed" ]; then
      sed 's/^[0-9]*://' "$failed" | sed "s/^/$name /" >>"$work/failed"
    else
      echo "$name (ctest itself, status $status)" >>"$work/failed"
    fi
    cp "$log" "$builddir/soak-$name.log"
  fi
  printf '%s: %s\n' "$name" "$(tail -n 1 "$log" | sed 's/^Total Test time/time/')"
  grep -E '^[0-9]+% tests passed' "$log" || true
}

touch "$work/failed"
start=$(date +%s)
for ((r = 1; r <= rounds; r++)); do
  for core in "${cores[@]}"; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    loops+=($!)
  done
  round "${#cores[@]}" "$allowed" "loaded-$r"
  stop_loops
done
round 2 "$two" "two-cores"

echo "== soak: $rounds loaded rounds on cores $allowed (a busy loop on each), one round on cores $two," \
  "$(( $(date +%s) - start )) s"
if [ ! -s "$work/failed" ]; then
  echo "no test failed"
  exit 0
fi
echo "rounds failed, per test (logs in $builddir/soak-*.log):"
awk '{ name = $2; for (i = 3; i <= NF; i++) name = name " " $i; n[name]++; r[name] = r[name] " " $1 }
     END { for (t in n) printf "%3d  %s  (%s )\n", n[t], t, r[t] }' "$work/failed" | sort -rn
exit 1
