#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's pictures, made by the program itself (`make pictures`):
# docs/images/window.png, the program's first screen from a headless run of
# docs/images/window.m13s at the scale below; docs/images/phone.png, a first
# visit of the page on a phone in headless chromium. The tests hold both to
# what the program draws.
#   make-pictures.sh M13PAINT WEB_DIR
set -euo pipefail
program=$(realpath "${1:?usage: make-pictures.sh M13PAINT WEB_DIR}")
web=$(realpath "${2:?usage: make-pictures.sh M13PAINT WEB_DIR}")
cd "$(dirname "$0")/.."
# Twice the screen's pixels: large enough to read, small enough to load.
(cd docs/images && "$program" --headless --png-scale 2 --script window.m13s)
M13_WEB_DIR=$web M13_BINARY=$program node tests/web/pictures.mjs docs/images/phone.png
echo "made docs/images/window.png and docs/images/phone.png"
