#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the pinned peers in the build tree's peers folder ($1) with npm ($2), once per lock file.
# Same lock file and stamp as the Agents suite, so whichever test gets there first installs and
# the others wait for it. When npm cannot install them, the peer tests are skipped (status 77).
set -eu
cd "$1"
exec 9>>.install-lock
flock 9
# A failed install is remembered for ten minutes, so the other suites of one run skip at once.
if [ -f .install-failed ] && cmp -s package-lock.json .install-failed \
  && [ -n "$(find .install-failed -mmin -10 2>/dev/null)" ]; then
  echo "SKIPPED: npm could not install the protocol peers in $1 a moment ago (is the npm registry" \
    "$("$2" config get registry 2>/dev/null || echo '?') reachable?)" >&2
  exit 77
fi
if ! cmp -s package-lock.json node_modules/.installed-lock; then
  # The peers' own install scripts never run: the lock file pins what is fetched, not what runs.
  if ! "$2" ci --ignore-scripts --no-audit --no-fund; then
    cp package-lock.json .install-failed
    echo "SKIPPED: npm could not install the protocol peers in $1 (is the npm registry" \
      "$("$2" config get registry 2>/dev/null || echo '?') reachable?)" >&2
    exit 77
  fi
  cp package-lock.json node_modules/.installed-lock
  rm -f .install-failed
fi
