#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the rest of the command line when the peers folder ($1) holds its installed packages;
# otherwise says why and exits 77, which CTest reports as skipped.
peers=$1
shift
if ! cmp -s "$peers/package-lock.json" "$peers/node_modules/.installed-lock"; then
  echo "SKIPPED: the protocol peers are not installed in $peers (see TessellonMCPPeers.install)" >&2
  exit 77
fi
exec "$@"
