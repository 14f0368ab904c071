#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the groups named on the command line (scripts/packages.txt)
# that are not installed yet.
set -euo pipefail
list="$(dirname "$0")/packages.txt"

declare -A seen=()
packages=()
# A group's packages, and those of the groups it takes in, each once.
expand() {
  local group=$1 found=0 line word
  [ -n "${seen[group:$group]-}" ] && return 0
  seen[group:$group]=1
  while IFS= read -r line; do
    [[ $line == "$group:"* ]] || continue
    found=1
    for word in ${line#*:}; do
      if grep -q "^$word:" "$list"; then
        expand "$word"
      elif [ -z "${seen[$word]-}" ]; then
        seen[$word]=1
        packages+=("$word")
      fi
    done
  done <"$list"
  [ "$found" -eq 1 ] || { echo "deps.sh: no group \"$group\" in $list" >&2; exit 2; }
}
for group in "$@"; do expand "$group"; done

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
# Another install under way (an unattended upgrade, a second script) holds the lock for a while.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "${missing[@]}"
