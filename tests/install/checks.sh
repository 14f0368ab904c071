# SPDX-License-Identifier: GPL-3.0-or-later
# What the install checks share, sourced by each: tools they cannot run without (status 77, the
# test skipped), a scratch folder removed on exit, failures counted as they are found and the
# verdict at the end.

# need_tools TOOL...: skips the check unless every tool is installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# scratch NAME: a fresh folder in $work, gone when the check ends.
scratch() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/meltar-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish WHAT: status 1 with the count after any failure, else says WHAT.
finish() {
  if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1"
}
