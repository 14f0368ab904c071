#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file of the project (C++, CMake, shell or Python) does not name its licence
# in an SPDX line among its first three lines, naming every such file.
#
#   check_licence_lines.sh SOURCE_DIR
set -u
cd "${1:?usage: $0 SOURCE_DIR}" || exit 2
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git work tree" >&2; exit 2; }
bad=0
checked=0
while IFS= read -r -d '' f; do
  [[ -f $f ]] || continue
  checked=$((checked + 1))
  if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "no licence line: $f"
    bad=1
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.h.in' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' \
  '*/CMakeLists.txt' .ci/run)
((checked > 0)) || { echo "no source file found" >&2; exit 2; }
exit "$bad"
