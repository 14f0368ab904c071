#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The RUNPATH check itself, on small binaries linked here with each kind of entry: it must pass
# the safe ones and fail every one that reaches the working folder or climbs out of $ORIGIN.
#
#   check_runpath_test.sh CXX_COMPILER
set -u
cxx=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/meltar-runpath.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo 'int main() { return 0; }' >"$work/main.cpp"

failures=0
# runpath, expected status of the check
while read -r runpath expected; do
  [[ $runpath == none ]] && runpath=
  out=$work/bin
  rm -f "$out"
  "$cxx" -o "$out" "$work/main.cpp" ${runpath:+"-Wl,-rpath,$runpath"} -Wl,--enable-new-dtags ||
    { echo "FAIL: cannot link with [$runpath]"; exit 1; }
  "$here/check_runpath.sh" "$out" >"$work/log" 2>&1
  status=$?
  if ((status == expected)); then
    echo "ok: [$runpath] -> $status"
  else
    echo "FAIL: [$runpath] -> $status, expected $expected"; sed 's/^/  /' "$work/log"
    failures=$((failures + 1))
  fi
done <<'TABLE'
none 0
/usr/lib 0
$ORIGIN 0
${ORIGIN}/lib:/opt/lib 0
$ORIGIN/lib/./x/../y 0
$ORIGIN:$ORIGIN/../lib 1
$ORIGIN/../lib64 1
${ORIGIN}/.. 1
$ORIGIN/lib/../../lib 1
$ORIGIN//..//lib 1
/usr/lib:$ORIGIN/a/../.. 1
:::: 1
$ORIGIN: 1
:/usr/lib 1
/usr/lib::/opt/lib 1
. 1
lib 1
../lib:/usr/lib 1
TABLE
# Something that is no binary at all is not passed as clean.
"$here/check_runpath.sh" "$work/main.cpp" >/dev/null && { echo "FAIL: a source file passed"; failures=$((failures + 1)); }
"$here/check_runpath.sh" "$work/nothing" >/dev/null && { echo "FAIL: a missing file passed"; failures=$((failures + 1)); }
((failures == 0)) || exit 1
