#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The three lists of m13paint's options agree:
#   check-options.sh SOURCE_DIR M13PAINT
# - every option `m13paint --help` lists is in docs/window.md's options table
#   (the first table under "## Options") and in the manual page's OPTIONS
#   section;
# - every option that a table of README.md or docs/*.md names in its first
#   column, and every option of the manual's OPTIONS section, is one that
#   --help lists.
# Each failure names the option and where it is missing; the status is 1 if
# there was any.
set -uo pipefail
src=$1 program=$2
options_page=docs/window.md
manual=$src/docs/man/m13paint.1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The options in a text, one a line: words such as -h or --gif-scale.
option_words() { grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z0-9-]*' | sed -E 's/^[^-]+//' | grep -E '^-'; }

help=$("$program" --help) || { echo "FAIL: $program --help failed"; exit 1; }
# --help: the lines that start with two blanks and an option; its names
# (one, or several joined by ", ") end where two blanks begin its meaning.
help_options=$(printf '%s\n' "$help" | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
  sed 's/, /\n/g' | awk '{ print $1 }' | sort -u)
[ -n "$help_options" ] || { echo "FAIL: $program --help lists no option"; exit 1; }

# The documents: FILE:LINE<TAB>MAIN|other<TAB>OPTION for every option in a
# table row's first cell, in backquotes; the rows of the first table under
# "## Options" in the options page are marked MAIN.
readme_rows=$(cd "$src" && awk -v options_page="$options_page" '
  FNR == 1 { section = ""; in_main = 0; done_main = 0 }
  /^## / { section = $0; if (in_main) done_main = 1; in_main = 0 }
  /^\|/ {
    if (FILENAME == options_page && section == "## Options" && !done_main) in_main = 1
    # The first cell, up to the first "|" that is not written "\|".
    cell = $0; gsub(/\\\|/, "\001", cell); split(cell, cells, "|"); cell = cells[2]
    while (match(cell, /`[^`]*`/)) {
      print FILENAME ":" FNR "\t" (in_main ? "MAIN" : "other") "\t" substr(cell, RSTART + 1, RLENGTH - 2)
      cell = substr(cell, RSTART + RLENGTH)
    }
    next
  }
  { if (in_main) done_main = 1 }
' README.md docs/*.md)
readme_main=$(printf '%s\n' "$readme_rows" | awk -F'\t' '$2 == "MAIN" { print $3 }' | option_words | sort -u)
[ -n "$readme_main" ] || fail "$options_page: no options table under '## Options'"

# The manual: the tags of the .TP entries in its OPTIONS section, as
# LINE<TAB>TAG with the roff escapes for '-' undone.
manual_rows=$(awk '
  /^\.SH/ { in_options = ($0 ~ /^\.SH +"?OPTIONS"?$/); next }
  in_options && /^\.TP/ { tag = 1; next }
  in_options && tag { gsub(/\\-/, "-"); print NR "\t" $0; tag = 0 }
' "$manual")
manual_options=$(printf '%s\n' "$manual_rows" | cut -f2 | option_words | sort -u)
[ -n "$manual_options" ] || fail "docs/man/m13paint.1: no option in its OPTIONS section"

for option in $help_options; do
  grep -qxF -- "$option" <<<"$readme_main" ||
    fail "$options_page: the options table under '## Options' lacks $option (m13paint --help lists it)"
  grep -qxF -- "$option" <<<"$manual_options" ||
    fail "docs/man/m13paint.1: the OPTIONS section lacks $option (m13paint --help lists it)"
done

# Options named in the documents or the manual that --help does not know.
while IFS=$'\t' read -r line _ cell; do
  for option in $(option_words <<<"$cell"); do
    grep -qxF -- "$option" <<<"$help_options" ||
      fail "$line: $option is not an option m13paint --help lists"
  done
done <<<"$readme_rows"
while IFS=$'\t' read -r line tag; do
  for option in $(option_words <<<"$tag"); do
    grep -qxF -- "$option" <<<"$help_options" ||
      fail "docs/man/m13paint.1:$line: $option is not an option m13paint --help lists"
  done
done <<<"$manual_rows"

if [ $failures -eq 0 ]; then
  echo "ok: $options_page, the manual and --help list the same $(wc -w <<<"$help_options") options"
fi
[ $failures -eq 0 ]
