#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the installed manual pages: the English one and the Russian one, which `man 6 meltar`
# gives in a Russian locale; both pass mandoc's lint and render through man without a warning,
# and both tell the same facts of the game.
#
#   check_man.sh PREFIX     e.g. check_man.sh /tmp/root/usr
#
# Exit status 0 when all holds, 1 on a failure, 77 when a tool it needs is not installed.
set -u
prefix=$1
man_dir=$prefix/share/man

. "$(dirname "$0")/checks.sh"
need_tools man mandoc localedef lexgrog
scratch man

english=$man_dir/man6/meltar.6.gz
russian=$man_dir/ru/man6/meltar.6.gz
for page in "$english" "$russian"; do
  [[ -f $page ]] || { fail "no manual page $page"; continue; }
  echo "== $page"
  # Under its own name: mandoc checks the section in the name against the page's.
  zcat "$page" >"$work/meltar.6"
  mandoc -Tlint "$work/meltar.6" >"$work/lint" 2>&1 || fail "mandoc -Tlint: $(cat "$work/lint")"
  # As lintian runs it: any groff warning is a fault of the page.
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>"$work/warnings"
  [[ -s $work/warnings ]] && fail "man --warnings: $(cat "$work/warnings")"
  whatis=$(lexgrog "$page" 2>&1) || fail "no whatis entry: $whatis"
  echo "$whatis"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" >"$work/$(basename "$(dirname "$(dirname "$page")")").txt" 2>&1 ||
    fail "man -l $page"
done

# What both pages must say, in either language: the options, the keys, the cue files, the
# places a cue goes for the packaged game, the user's and the system's data folders, a copy and
# an install of one's own.
facts=(--help --version Shift+F10 Menu Esc Enter 1.WAV 2.WAV libsndfile /usr/games
  "~/.local/share/meltar" XDG_DATA_HOME XDG_DATA_DIRS /usr/local/share/meltar /usr/share/meltar
  meltar-sound.so "~/meltar/meltar" "--prefix ~/.local" "~/.local/games" DISPLAY WAYLAND_DISPLAY
  QT_QPA_PLATFORM sndfile-convert)
declare -A headings=(
  [man]="NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT EXIT STATUS SEE ALSO"
  [ru]="ИМЯ ОБЗОР ОПИСАНИЕ ПАРАМЕТРЫ ФАЙЛЫ ОКРУЖЕНИЕ КОД ВЫХОДА СМОТРИТЕ ТАКЖЕ")
for lang in man ru; do
  text=$work/$lang.txt
  [[ -f $text ]] || continue
  # Rendered text joins words across lines; hyphens that man adds at a break are undone.
  flat=$(perl -0pe 's/‐\n\s*//g' "$text" | tr -s ' \n' ' ')
  for fact in "${facts[@]}"; do
    [[ $flat == *"$fact"* ]] || fail "the $lang page does not mention $fact"
  done
  for word in ${headings[$lang]}; do
    grep -qE "^$word( |$)|^[^ ].* $word( |$)" "$text" || fail "the $lang page has no heading $word"
  done
done

# Which page man picks: the Russian one in a Russian locale, made here if the system has none.
localedef -i ru_RU -f UTF-8 "$work/ru_RU.UTF-8" >/dev/null 2>&1 ||
  { echo "SKIP: localedef cannot make ru_RU.UTF-8"; exit 77; }
for lang in C.UTF-8:$english ru_RU.UTF-8:$russian; do
  found=$(LOCPATH=$work LC_ALL=${lang%%:*} MANPATH=$man_dir man -w 6 meltar 2>&1)
  echo "man -w 6 meltar in ${lang%%:*}: $found"
  [[ $found == "${lang#*:}" ]] || fail "in ${lang%%:*} man finds $found, not ${lang#*:}"
done
title=$(LOCPATH=$work LC_ALL=ru_RU.UTF-8 MANPATH=$man_dir MANWIDTH=80 man 6 meltar 2>&1 | grep -m1 '^ИМЯ')
[[ $title == ИМЯ ]] || fail "man 6 meltar in ru_RU.UTF-8 does not show the Russian page"

finish "manual pages are clean"
