#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the pinned peers in the build tree's peers folder ($1) with npm ($2), once per lock file.
# Same lock file and stamp as the Agents suite, so whichever test gets there first installs and
# the others wait for it.
set -eu
cd "$1"
exec 9>>.install-lock
flock 9
if ! cmp -s package-lock.json node_modules/.installed-lock; then
  "$2" ci --no-audit --no-fund
  cp package-lock.json node_modules/.installed-lock
fi
