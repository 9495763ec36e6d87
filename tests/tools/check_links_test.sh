#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/check-links.py on a small tree of its own: it passes links to files,
# headings and pictures that are there (a heading's punctuation dropped, a
# repeated one numbered), passes over code and addresses elsewhere, and
# names each broken link by file and line.
#   check_links_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: check_links_test.sh SOURCE_DIR}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/docs/images"
: >"$tmp/docs/images/window.png"
cat >"$tmp/README.md" <<'PAGE'
# Title
![the window](docs/images/window.png) [window](docs/window.md#its-size-and-the-keys)
[again](docs/window.md#options-1) [here](#title) [away](https://example.org/x#y)
<p><img src="docs/images/window.png" alt="the window"></p>
`[in code](nowhere.md)`
```
[in a block](nowhere.md)
```
PAGE
cat >"$tmp/docs/window.md" <<'PAGE'
## Its size, and the keys
## Options
## Options
[back](../README.md#title)
PAGE
checker="$source_dir/tools/check-links.py"
out=$("$checker" "$tmp") || { echo "FAIL: links that lead somewhere were refused:"; echo "$out"; exit 1; }

cat >>"$tmp/docs/window.md" <<'PAGE'
[gone](gone.md) [no heading](../README.md#nothing)
![no picture](images/phone.png) [out](../../elsewhere.md)
<img src="images/gone.png" width="10" alt="gone">
PAGE
status=0
out=$("$checker" "$tmp") || status=$?
failures=0
for needle in 'docs/window.md:5: gone.md: no such file' 'docs/window.md:5: ../README.md#nothing: README.md has no heading #nothing' \
  'docs/window.md:6: images/phone.png: no such file' 'docs/window.md:6: ../../elsewhere.md leads out of the project' \
  'docs/window.md:7: images/gone.png: no such file'; do
  [[ $out == *"$needle"* ]] || { echo "FAIL: not named: $needle"; failures=$((failures + 1)); }
done
[ "$status" -eq 1 ] || { echo "FAIL: status $status for broken links, not 1"; failures=$((failures + 1)); }
[ "$(grep -c FAIL <<<"$out")" -eq 5 ] || { echo "FAIL: other links named than the five broken ones:"; echo "$out"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "check_links_test: links that lead somewhere pass, each broken one is named"
