#!/bin/sh
# SPDX-License-Identifier: MIT
# The front door on a machine that has nothing but git: a new Debian has no
# make, and make cannot install itself, so this installs it first and then
# hands every argument to make (`./make.sh run`, `./make.sh test`).
set -e
cd "$(dirname "$0")"
command -v make >/dev/null 2>&1 || tools/install-deps.sh make
exec make "$@"
