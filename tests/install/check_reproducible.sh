#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages twice, each in a clone of its own in a folder of its own, the second
# under umask 077, and checks that they come out byte for byte the same: the package and its
# debug symbols are reproducible, wherever and by whomever they are built. Only what is committed
# is built, as a distribution would build it.
#
#   check_reproducible.sh SOURCE_DIR [COMMIT]     (HEAD by default)
#
# Exit status 0 when the packages match, 1 when not, 77 when a tool it needs is not installed or
# the source is not a git checkout.
set -u
source_dir=$(realpath "$1")
for tool in git cmake cpack ninja dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null || { echo "SKIP: no git checkout"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/meltar-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$source_dir" rev-parse "${2:-HEAD}")
echo "commit $commit"
jobs=${MELTAR_REPRO_JOBS:-4}

# Folders of different names and depths, so that no path can hide in the result; a umask that
# leaves the group and others nothing, so that no mode can.
build() {
  local clone=$1 mask=$2
  (
    umask "$mask" &&
      git clone -q --no-checkout "$source_dir" "$clone" && git -C "$clone" checkout -q "$commit" &&
      cd "$clone" &&
      cmake --preset release >build.log 2>&1 &&
      cmake --build --preset release -j "$jobs" >>build.log 2>&1 &&
      cd build/release && cpack -G DEB >>../../build.log 2>&1
  ) || { [[ -f $clone/build.log ]] && tail -n 30 "$clone/build.log"; return 1; }
}
build "$work/a" 022 || { echo "FAIL: the first build"; exit 1; }

failures=0
shopt -s nullglob
packages=("$work"/a/build/release/*.deb "$work"/a/build/release/*.ddeb)
((${#packages[@]} > 0)) || { echo "FAIL: the first build made no package"; exit 1; }
# folder, umask, what differs from the first build
while read -r folder mask what; do
  clone=$work/$folder
  echo "== $what: $folder, umask $mask"
  build "$clone" "$mask" || { echo "FAIL: the build in $folder"; failures=$((failures + 1)); continue; }
  for first in "${packages[@]}"; do
    name=$(basename "$first")
    second=$clone/build/release/$name
    if [[ ! -f $second ]]; then
      echo "FAIL: the build in $folder made no $name"
      failures=$((failures + 1))
    elif cmp -s "$first" "$second"; then
      echo "same bytes: $name ($(stat -c %s "$first") bytes, sha256 $(sha256sum "$first" | cut -c1-16)...)"
    else
      echo "FAIL: $name differs between the builds in a and $folder"
      failures=$((failures + 1))
      # Where: the listing (names, modes, owners, time stamps), then the contents.
      diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") | head -n 10
      rm -rf "$work/x" && mkdir -p "$work/x"
      dpkg-deb -R "$first" "$work/x/1" && dpkg-deb -R "$second" "$work/x/2" &&
        diff -r "$work/x/1" "$work/x/2" | head -n 10
    fi
  done
  rm -rf "$clone"
done <<'TABLE'
second/umask-clone-b 077 another folder and umask 077
TABLE
((failures > 0)) && exit 1
echo "the packages are reproducible"
