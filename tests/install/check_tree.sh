#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installed tree the way a desktop and a software centre read it: the desktop file and
# the metainfo pass their validators, and everything they name is where they say.
#
#   check_tree.sh PREFIX BINDIR     e.g. check_tree.sh /tmp/root/usr games
#
# Exit status 0 when all holds, 1 on a failure, 77 when a validator is not installed.
set -u
prefix=$1
bindir=$2

. "$(dirname "$0")/checks.sh"
need_tools desktop-file-validate appstreamcli

shopt -s nullglob
desktops=("$prefix"/share/applications/*.desktop)
((${#desktops[@]} == 1)) || { echo "FAIL: expected one desktop file, found ${#desktops[@]}"; exit 1; }
desktop=${desktops[0]}
id=$(basename "$desktop" .desktop)
echo "application id: $id"
[[ $id =~ ^[A-Za-z][A-Za-z0-9_-]*(\.[A-Za-z][A-Za-z0-9_-]*)+$ ]] || fail "$id is not a reverse-DNS id"

echo "== desktop-file-validate $desktop"
out=$(desktop-file-validate "$desktop" 2>&1)
status=$?
[[ -n $out ]] && echo "$out"
((status == 0)) && [[ -z $out ]] || fail "desktop-file-validate is not clean"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
echo "== appstreamcli validate --no-net $metainfo"
if [[ -f $metainfo ]]; then
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1)
  status=$?
  echo "$out"
  ((status == 0)) || fail "appstreamcli validate failed"
  grep -qE '^[EWI]:' <<<"$out" && fail "appstreamcli reports errors, warnings or notes"
else
  fail "no metainfo at $metainfo"
fi

echo "== what the entries name"
field() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
exec_name=$(field Exec | cut -d' ' -f1)
[[ -x $prefix/$bindir/$exec_name ]] || fail "Exec=$exec_name: no executable $prefix/$bindir/$exec_name"
icon=$(field Icon)
[[ $icon == "$id" ]] || fail "Icon=$icon is not the application id $id"
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $png ]]; then
    fail "no icon $png"
  elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
    fail "$png is not a $size x $size PNG: $(file -b "$png")"
  fi
done
[[ -f $prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon.svg"
"$(dirname "$0")/check_icons.sh" "$prefix" "$icon"
case $? in
  0) ;;
  77) exit 77 ;;
  *) fail "the theme icons" ;;
esac
[[ -n $(field StartupWMClass) ]] || fail "no StartupWMClass"
[[ -n $(field Keywords) ]] || fail "no Keywords"
# Start-up notification is promised only because the game is seen to complete it (the
# e2e_startup_notification test).
[[ $(field StartupNotify) == true ]] || fail "StartupNotify is not true"
# English is the untranslated text, Russian a translation of each.
not_ascii() { LC_ALL=C grep -q '[^ -~]' <<<"$1"; }
for key in Name GenericName Comment Keywords; do
  [[ -n $(field "$key\[ru\]") ]] || fail "no $key[ru]"
  not_ascii "$(field "$key")" && fail "the untranslated $key is not English: $(field "$key")"
done

tag() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo" | head -n 1; }
if [[ -f $metainfo ]]; then
  [[ $(tag id) == "$id" ]] || fail "metainfo id $(tag id) is not $id"
  [[ $(tag launchable) == "$id.desktop" ]] || fail "launchable $(tag launchable) is not $id.desktop"
  binary=$(tag binary)
  [[ -x $prefix/$bindir/$binary ]] || fail "provided binary $binary not in $prefix/$bindir"
  # One set of keywords: the metainfo's, per language, are the desktop entry's.
  keywords() { sed -n "s|.*<keyword$1>\(.*\)</keyword>.*|\1|p" "$metainfo" | sort | tr '\n' ';'; }
  listed() { field "$1" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ';'; }
  [[ $(keywords "") == "$(listed Keywords)" ]] ||
    fail "metainfo keywords $(keywords "") are not the desktop entry's $(listed Keywords)"
  [[ $(keywords ' xml:lang="ru"') == "$(listed 'Keywords\[ru\]')" ]] ||
    fail "Russian metainfo keywords $(keywords ' xml:lang="ru"') are not $(listed 'Keywords\[ru\]')"
  # A software centre says which language the game is in.
  grep -q '<lang percentage="100">ru</lang>' "$metainfo" || fail "the metainfo has no Russian <lang>"
  for element in name summary developer_name; do
    not_ascii "$(tag "$element")" && fail "the untranslated <$element> is not English"
    grep -q "<$element xml:lang=\"ru\">" "$metainfo" || fail "no Russian <$element>"
  done
fi
"$(dirname "$0")/check_man.sh" "$prefix"
case $? in
  0) ;;
  77) exit 77 ;;
  *) fail "the manual pages" ;;
esac

finish "installed tree is complete"
