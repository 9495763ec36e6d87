#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file the project keeps names its licence in its first lines,
# so that a file copied out of the tree still says under what terms.
# In a git checkout the files are the ones git keeps; in a tree without git
# (an exported tarball, or no git installed) they are found on disk, leaving
# out what is never kept (build folders, node_modules), so both give the
# same answer.
set -euo pipefail
cd "$(dirname "$0")/.."
list_sources() {
  if command -v git >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z -- '*.cpp' '*.h' '*.mjs' '*.js' '*.css' '*.html' '*.sh' '*.py' '*.cmake' \
      'CMakeLists.txt' '*/CMakeLists.txt' Makefile ':!:**/node_modules/**'
  else
    find . \( -name .git -o -name node_modules -o -path ./build -o -path './build-*' \) -prune -o -type f \
      \( -name '*.cpp' -o -name '*.h' -o -name '*.mjs' -o -name '*.js' -o -name '*.css' -o -name '*.html' \
      -o -name '*.sh' -o -name '*.py' -o -name '*.cmake' -o -name CMakeLists.txt -o -path ./Makefile \) -printf '%P\0'
  fi
}
checked=0 missing=0
while IFS= read -r -d '' f; do
  checked=$((checked + 1))
  if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "licence: $f has no 'SPDX-License-Identifier: MIT' in its first 3 lines" >&2
    missing=$((missing + 1))
  fi
done < <(list_sources)
if [ "$checked" -eq 0 ]; then
  echo "licence: no source file found under $PWD" >&2
  exit 1
fi
if [ "$missing" -ne 0 ]; then
  echo "licence: $missing of $checked source files without the licence line" >&2
  exit 1
fi
echo "licence: all $checked source files say MIT"
