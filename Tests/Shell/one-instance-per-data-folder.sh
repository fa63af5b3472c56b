#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One application per data folder, whichever bus a launch reaches: with the first one running, a
# launch that reaches no bus, or another one than the first's, says so and ends with a non-zero
# status instead of recording into the same database beside it. The tool server works on the
# same database all the while. A killed instance leaves no lock behind, and two launches without
# any bus are one instance too. A lock file that may only be read still locks; one that cannot be
# locked (a link in its place) ends a launch with what to do.
set -u
program=$1
. "$(dirname "$0")/app-under-test.sh"
if [ "${2:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send xwininfo python3 timeout
  again_on_own_desktop 1280x800x24 "$program"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-instance.XXXXXX")
running=()
cleanup() { for pid in "${running[@]}"; do kill -KILL "$pid" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

private_home "$work"
# A bus address that reaches nothing: the launch runs without a session bus.
nowhere="unix:path=$work/no-bus"

island_shown() { xwininfo -name "Tessellon Island" 2>/dev/null | grep -q IsViewable; }
# Starts the application in the background; $started is its pid. The island is mapped once its
# launch is through.
start() {
  local name=$1
  shift
  "$@" "$program" --background >"$work/$name.log" 2>&1 &
  started=$!
  running+=("$started")
  for _ in $(seq 600); do island_shown && return; kill -0 "$started" 2>/dev/null || fail "$name ended at launch"; sleep 0.05; done
  fail "$name did not show the island"
}
# A launch that must end by itself with a non-zero status, saying why.
refused() {
  local name=$1
  shift
  timeout --signal=KILL 60 "$@" "$program" --background >"$work/$name.log" 2>&1
  local status=$?
  [ "$status" -ne 137 ] || fail "$name started a second instance on the same data folder"
  [ "$status" -ne 0 ] || fail "$name ended with status 0"
  grep -q "already running on $XDG_DATA_HOME/Tessellon" "$work/$name.log" || fail "$name did not say why it ended"
}
starts() {
  python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("select count(*) from events where kind = ?", ("recorder.start",)).fetchone()[0])' \
    "$XDG_DATA_HOME/Tessellon/tessellon.sqlite"
}

# The first with the session's bus; then launches that reach no bus, or none the first is on.
start first env
refused no-bus env DBUS_SESSION_BUS_ADDRESS="$nowhere"
refused unset-bus env -u DBUS_SESSION_BUS_ADDRESS
other_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no second bus"
other_pid=$(echo "$other_bus" | sed -n 2p)
running+=("$other_pid")
other_address=$(echo "$other_bus" | head -1)
refused other-bus env DBUS_SESSION_BUS_ADDRESS="$other_address"

# A lock file the user may only read still locks (flock needs no write access). Root's launch runs
# without the capabilities that let it open any file, so that it meets the file as a user does.
lock="$XDG_DATA_HOME/Tessellon/instance.lock"
as_user=(env)
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
fi
chmod 400 "$lock"
refused read-only-lock "${as_user[@]}" env DBUS_SESSION_BUS_ADDRESS="$other_address"
chmod 600 "$lock"
# One that cannot be locked at all (a link put in its place) ends the launch with what to do,
# never with a second instance.
mv "$lock" "$work/lock-aside"
ln -s "$work/lock-aside" "$lock"
timeout --signal=KILL 60 env DBUS_SESSION_BUS_ADDRESS="$other_address" "$program" --background >"$work/linked-lock.log" 2>&1
status=$?
[ "$status" -ne 137 ] || fail "a launch with a linked lock file started a second instance on the same data folder"
[ "$status" -eq 1 ] || fail "a launch with a linked lock file ended with $status"
grep -q "cannot lock $lock (it is a symbolic link)" "$work/linked-lock.log" || fail "a launch with a linked lock file did not say why it ended"
grep -q "start Tessellon again" "$work/linked-lock.log" || fail "a launch with a linked lock file did not say what to do"
rm "$lock"
mv "$work/lock-aside" "$lock"

# The tool server shares the database: it answers while the application holds the folder.
server=("$program" mcp)
answer=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}}' |
  timeout 60 "${server[@]}" 2>"$work/mcp.log")
echo "$answer" | grep '"id":1' | grep -q '"result"' || fail "the tool server did not answer beside the application: $answer"

# Killed, the first leaves the folder free; two launches without a bus are one instance.
kill -KILL "${running[0]}"
wait "${running[0]}" 2>/dev/null
for _ in $(seq 200); do island_shown || break; sleep 0.05; done
start alone env DBUS_SESSION_BUS_ADDRESS="$nowhere"
refused also-alone env DBUS_SESSION_BUS_ADDRESS="$nowhere"
kill -TERM "$started"
wait "$started"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the application without a bus with $status"

[ "$(starts)" = 2 ] || fail "the database holds $(starts) recordings, not the two instances'"
kill "$other_pid" 2>/dev/null
echo "PASS"
