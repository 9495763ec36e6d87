#!/bin/sh
# SPDX-License-Identifier: MIT
# m13paint-relay: the relay of live drawings, as installed. It runs the
# relay kept beside m13paint's data on node, with Debian's ws module
# (node-ws) where the relay's own npm copy is not.
NoNode=3
here=$(dirname "$(readlink -f "$0")")
if ! command -v node >/dev/null 2>&1; then
  echo "m13paint-relay: cannot find node (Debian package nodejs)" >&2
  exit $NoNode
fi
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} exec node "$here/@M13_RELAY_FROM_BIN@/relay.mjs" "$@"
