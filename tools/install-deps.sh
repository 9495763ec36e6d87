#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a make target needs, when any is missing:
# as root with apt-get, through sudo otherwise, or it prints the command.
set -euo pipefail
# What installed packages provide counts too: a node from elsewhere ships
# its own npm and conflicts with Debian's.
provided=" $(dpkg-query -W -f='${Status} ${Provides}\n' 2>/dev/null | sed -n 's/^install ok installed //p' |
  sed 's/ *([^)]*)//g; s/, */ /g' | tr '\n' ' ') "
missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && continue
  case "$provided" in *" $pkg "*) continue ;; esac
  missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Please install the missing packages, then run make again:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
