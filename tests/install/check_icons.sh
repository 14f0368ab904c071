#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the installed theme icons as a panel shows them: every PNG is transparent at its four
# corners, outside the bullseye, and opaque at its middle, so that a dark panel shows a disc and
# not a white tile.
#
#   check_icons.sh PREFIX ICON     e.g. check_icons.sh /tmp/root/usr org.example.Meltar
#
# Exit status 0 when all holds, 1 on a failure, 77 when ImageMagick is not installed.
set -u
prefix=$1
icon=$2

. "$(dirname "$0")/checks.sh"
need_tools identify

corners='%[fx:max(max(p{0,0}.a,p{w-1,0}.a),max(p{0,h-1}.a,p{w-1,h-1}.a))]'
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [[ -f $png ]] || { fail "no icon $png"; continue; }
  alpha=$(identify -format "$corners %[fx:p{w/2,h/2}.a]" "$png" 2>&1)
  echo "$size x $size: corner and middle alpha $alpha"
  [[ $alpha == "0 1" ]] || fail "$png is not transparent at its corners and opaque in the middle"
done

finish "theme icons are transparent outside the bullseye"
