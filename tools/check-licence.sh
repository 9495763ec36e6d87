#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file the project keeps names its licence in its first lines,
# so that a file copied out of the tree still says under what terms.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while IFS= read -r -d '' f; do
  if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "licence: $f has no 'SPDX-License-Identifier: MIT' in its first 3 lines" >&2
    missing=$((missing + 1))
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.mjs' '*.js' '*.css' '*.html' '*.sh' '*.py' '*.cmake' \
  'CMakeLists.txt' '*/CMakeLists.txt' Makefile ':!:**/node_modules/**')
if [ "$missing" -ne 0 ]; then
  echo "licence: $missing files without the licence line" >&2
  exit 1
fi
echo "licence: every source file says MIT"
