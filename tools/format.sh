#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ source of the project through clang-format: `--check` only
# reports the files that differ (and fails), otherwise they are rewritten.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find src tests bench fuzz soak tools assets \
  -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files in the house style"
else
  clang-format -i "${files[@]}"
fi
