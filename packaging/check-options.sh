#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The lists of m13paint's options agree:
#   check-options.sh SOURCE_DIR M13PAINT
# - every option `m13paint --help` lists is in docs/window.md's options table
#   (the first table under "## Options") and in the manual page's OPTIONS
#   section;
# - every option that a table of README.md or docs/*.md names in its first
#   column, and every option of the manual's OPTIONS section, is one that
#   --help lists;
# - the French manual page's OPTIONS section and the French --help list the
#   same options.
# Each failure names the option and where it is missing; the status is 1 if
# there was any.
set -uo pipefail
src=$1 program=$2
options_page=docs/window.md
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The options in a text, one a line: words such as -h or --gif-scale.
option_words() { grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z0-9-]*' | sed -E 's/^[^-]+//' | grep -E '^-'; }

# The options `m13paint --help` lists in the language of LC_ALL=$1: the
# lines that start with two blanks and an option; its names (one, or
# several joined by ", ") end where two blanks begin its meaning.
help_options_in() {
  local help
  help=$(LC_ALL=$1 "$program" --help) || { echo "FAIL: $program --help failed (LC_ALL=$1)" >&2; return 1; }
  printf '%s\n' "$help" | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' | sed 's/, /\n/g' | awk '{ print $1 }' |
    sort -u
}
help_options=$(help_options_in C) && [ -n "$help_options" ] || { echo "FAIL: $program --help lists no option"; exit 1; }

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

for option in $help_options; do
  grep -qxF -- "$option" <<<"$readme_main" ||
    fail "$options_page: the options table under '## Options' lacks $option (m13paint --help lists it)"
done

# Options named in the documents that --help does not know.
while IFS=$'\t' read -r line _ cell; do
  for option in $(option_words <<<"$cell"); do
    grep -qxF -- "$option" <<<"$help_options" ||
      fail "$line: $option is not an option m13paint --help lists"
  done
done <<<"$readme_rows"

# A manual's OPTIONS section and its --help list the same options:
# check_manual MANUAL HELP_OPTIONS.
check_manual() {
  local manual=$1 help_options=$2 rows options option line tag
  # The tags of the .TP entries in its OPTIONS section, as LINE<TAB>TAG with
  # the roff escapes for '-' undone.
  rows=$(awk '
    /^\.SH/ { in_options = ($0 ~ /^\.SH +"?OPTIONS"?$/); next }
    in_options && /^\.TP/ { tag = 1; next }
    in_options && tag { gsub(/\\-/, "-"); print NR "\t" $0; tag = 0 }
  ' "$src/$manual")
  options=$(printf '%s\n' "$rows" | cut -f2 | option_words | sort -u)
  [ -n "$options" ] || { fail "$manual: no option in its OPTIONS section"; return; }
  for option in $help_options; do
    grep -qxF -- "$option" <<<"$options" || fail "$manual: the OPTIONS section lacks $option (m13paint --help lists it)"
  done
  while IFS=$'\t' read -r line tag; do
    for option in $(option_words <<<"$tag"); do
      grep -qxF -- "$option" <<<"$help_options" || fail "$manual:$line: $option is not an option m13paint --help lists"
    done
  done <<<"$rows"
}

check_manual docs/man/m13paint.1 "$help_options"
french_options=$(help_options_in fr_FR.UTF-8) && [ -n "$french_options" ] ||
  fail "$program --help lists no option in French"
check_manual docs/man/fr/m13paint.1 "$french_options"

if [ $failures -eq 0 ]; then
  echo "ok: $options_page, the manuals and --help list the same $(wc -w <<<"$help_options") options"
fi
[ $failures -eq 0 ]
