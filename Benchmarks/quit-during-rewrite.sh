#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long the real application takes to end after SIGTERM while it rewrites the stored texts of
# a store of three million events (EVENTS to change it); prints "sigterm_to_exit_ms N" and the
# test's verdict (the next launch going on from where the pass stopped included).
# Usage: Benchmarks/quit-during-rewrite.sh build/release/Sources/Tessellon/tessellon
set -u
exec "$(dirname "$0")/../Tests/Shell/quit-during-rewrite.sh" "$1" "${EVENTS:-3000000}" "${LIMIT_MS:-2000}"
