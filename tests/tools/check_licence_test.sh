#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/check-licence.sh on a small tree of its own, three ways: a git
# checkout, the same files exported (no .git), and the checkout with no git
# on PATH. All three must agree: pass when every source file has its
# licence line, fail naming the file when one has not, and leave out what
# is never kept (build folders, node_modules).
#   check_licence_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: check_licence_test.sh SOURCE_DIR}
command -v git >/dev/null || { echo "check_licence_test: needs git, which is not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# A PATH with what the script runs, but no git.
mkdir "$tmp/bin"
for tool in bash dirname head grep find; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done

make_tree() { # make_tree DIR: a checkout whose sources all say MIT
  mkdir -p "$1/tools" "$1/src/app" "$1/build-web" "$1/tests/web/node_modules/dep"
  cp "$source_dir/tools/check-licence.sh" "$1/tools/"
  printf '// SPDX-License-Identifier: MIT\nint main() {}\n' >"$1/src/app/main.cpp"
  printf '# SPDX-License-Identifier: MIT\nall:\n' >"$1/Makefile"
  printf '# SPDX-License-Identifier: MIT\n' >"$1/src/CMakeLists.txt"
  printf 'not a source file\n' >"$1/README.md"
  printf '/build-*/\n/tests/web/node_modules/\n' >"$1/.gitignore"
  # Never kept, so never checked.
  printf 'int generated;\n' >"$1/build-web/generated.cpp"
  printf 'module.exports = 1;\n' >"$1/tests/web/node_modules/dep/index.js"
  git -C "$1" init -q
  git -C "$1" add -A
}

# expect STATUS NEEDLE: the script, run the three ways, exits STATUS each
# time and names NEEDLE on its output.
expect() {
  local status=$1 needle=$2 way dir rc out
  rm -rf "$tmp/export"
  mkdir "$tmp/export"
  git -C "$tmp/checkout" checkout-index -a --prefix="$tmp/export/"
  for way in checkout export no-git; do
    case $way in
      checkout) dir=$tmp/checkout; out=$("$dir/tools/check-licence.sh" 2>&1) && rc=0 || rc=$? ;;
      export) dir=$tmp/export; out=$("$dir/tools/check-licence.sh" 2>&1) && rc=0 || rc=$? ;;
      no-git) dir=$tmp/checkout; out=$(PATH=$tmp/bin "$dir/tools/check-licence.sh" 2>&1) && rc=0 || rc=$? ;;
    esac
    if [ "$rc" -ne "$status" ] || [[ $out != *"$needle"* ]]; then
      echo "FAIL ($way): expected status $status and '$needle', got status $rc:" >&2
      echo "$out" >&2
      failures=$((failures + 1))
    fi
  done
}

make_tree "$tmp/checkout"
expect 0 'all 4 source files say MIT'

printf '#pragma once\n' >"$tmp/checkout/src/app/stroke.h"
git -C "$tmp/checkout" add -A
expect 1 'src/app/stroke.h has no'

# The line further down than the first three lines does not count.
printf '#pragma once\n\n\n// SPDX-License-Identifier: MIT\n' >"$tmp/checkout/src/app/stroke.h"
git -C "$tmp/checkout" add -A
expect 1 'src/app/stroke.h has no'

[ "$failures" -eq 0 ] || exit 1
echo "check_licence_test: the checkout, the exported tree and the tree without git agree"
