#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an ELF binary could load libraries from a folder that is not its own or the
# system's: a RUNPATH or RPATH entry that is empty (the loader reads it as the working folder),
# relative, or one that climbs out of $ORIGIN ($ORIGIN/../lib of a copy in /tmp/x is /tmp/lib,
# which anyone can make). Absolute entries and entries inside $ORIGIN pass.
#
#   check_runpath.sh PATH...    files or folders, searched for executables and shared objects
#
# A named file that is not such a binary, or nothing to check at all, is a failure too.
set -u
(($# > 0)) || { echo "usage: $0 PATH..." >&2; exit 2; }
command -v readelf >/dev/null || { echo "SKIP: readelf is not installed"; exit 77; }

failures=0 checked=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Executables and shared objects: ELF type 2 or 3 (relocatable objects have no RUNPATH).
is_linked_elf() {
  local head
  head=$(od -An -tx1 -N18 "$1" 2>/dev/null | tr -d ' \n')
  [[ $head == 7f454c46* ]] && [[ ${head:32:4} == 0200 || ${head:32:4} == 0300 ]]
}

# Whether a path below $ORIGIN, as its components say, ever climbs above it.
climbs_out() {
  local depth=0 part
  IFS=/ read -ra steps <<<"$1"
  for part in "${steps[@]}"; do
    case $part in
      '' | .) ;;
      ..) depth=$((depth - 1)); ((depth < 0)) && return 0 ;;
      *) depth=$((depth + 1)) ;;
    esac
  done
  return 1
}

check() {
  local file=$1 line entries entry
  checked=$((checked + 1))
  while read -r line; do
    entries=${line#*[}
    entries=${entries%]}
    # An empty list, or one ending in ':', still holds an empty entry.
    [[ -z $entries || $entries == *: ]] && fail "$file: empty entry in [$entries]"
    IFS=: read -ra parts <<<"$entries"
    for entry in "${parts[@]}"; do
      case $entry in
        '') fail "$file: empty entry in [$entries]" ;;
        /*) ;;
        '$ORIGIN' | '${ORIGIN}') ;;
        '$ORIGIN/'* | '${ORIGIN}/'*)
          climbs_out "${entry#*/}" && fail "$file: entry '$entry' climbs out of \$ORIGIN in [$entries]" ;;
        *) fail "$file: relative entry '$entry' in [$entries]" ;;
      esac
    done
  done < <(readelf -d "$file" 2>/dev/null | grep -E '\((RUNPATH|RPATH)\)')
}

for path in "$@"; do
  if [[ -f $path ]]; then
    is_linked_elf "$path" || { fail "$path is not an executable or a shared object"; continue; }
    check "$path"
  elif [[ -d $path ]]; then
    while IFS= read -r -d '' file; do
      is_linked_elf "$file" && check "$file"
    done < <(find "$path" -type f -print0)
  else
    fail "$path does not exist"
  fi
done

((checked > 0)) || fail "no binary found in $*"
echo "$checked binaries checked"
((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
