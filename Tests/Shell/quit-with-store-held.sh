#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application quits in the first seconds after its launch while another process holds
# the store: a read transaction, then the write lock. SIGTERM must end it within LIMIT_MS (the
# second argument; 1000 unless given) with status 0 whatever the other process does, and no event
# may be lost: what the store would not take then is kept aside (a private file beside it) and is
# in the store after the next launch, each session ending with its recorder.stop.
# Then quits at moments drawn across the launch's steps after the bus claim (TESSELLON_SEED
# replays them): each ends within LIMIT_MS, and every session that recorded its start has its stop.
set -u
program=$1
limit_ms=${2:-1000}
. "$(dirname "$0")/app-under-test.sh"
if [ "${3:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send python3
  again_on_own_desktop 1280x800x24 "$program" "$limit_ms"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-store-held.XXXXXX")
app=
holder=
cleanup() { [ -n "$app" ] && kill -KILL "$app" 2>/dev/null; [ -n "$holder" ] && kill -KILL "$holder" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log" 2>/dev/null; exit 1; }

private_home "$work"
aside="$XDG_DATA_HOME/Tessellon/unwritten-tessellon.sqlite"

# The recorder kinds in the store, in order.
kinds() {
  python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=10)
print(" ".join(k for (k,) in db.execute("SELECT kind FROM events WHERE kind IN (\"recorder.start\", \"recorder.stop\") ORDER BY id")))' "$database"
}
# Another process holding the store ("read" or "write") until the file "release" appears.
hold() {
  rm -f "$work/held" "$work/release"
  python3 -c 'import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], timeout=10, isolation_level=None)
if sys.argv[2] == "read":
    db.execute("BEGIN")
    db.execute("SELECT count(*) FROM events").fetchone()
else:
    db.execute("BEGIN IMMEDIATE")
open(sys.argv[3] + "/held", "w").close()
while not os.path.exists(sys.argv[3] + "/release"):
    time.sleep(0.02)
db.execute("ROLLBACK")' "$database" "$1" "$work" > /dev/null 2>&1 &
  holder=$!
  for _ in $(seq 200); do [ -e "$work/held" ] && break; sleep 0.05; done
  [ -e "$work/held" ] || fail "the other process did not get hold of the store"
}
release() { touch "$work/release"; wait "$holder" 2>/dev/null; holder=; }

# A first launch makes the store.
launch
for _ in $(seq 200); do [ -e "$database" ] && [ -n "$(kinds 2>/dev/null)" ] && break; sleep 0.05; done
terminate "after the first launch"
sessions=1

for held in read write read write; do
  launch
  sessions=$((sessions + 1))
  # In the first seconds: as soon as this session's start is in the store.
  for _ in $(seq 200); do
    [ "$(kinds | grep -o recorder.start | wc -l)" -ge "$sessions" ] && break
    sleep 0.05
  done
  hold "$held"
  terminate "with the store held ($held)"
  echo "sigterm_to_exit_ms $elapsed_ms ($held)"
  [ "$elapsed_ms" -le "$limit_ms" ] || fail "SIGTERM took $elapsed_ms ms with the store held ($held; at most $limit_ms)"
  release
  if [ -e "$aside" ]; then
    mode=$(stat -c %a "$aside")
    [ "$mode" = 600 ] || fail "the events set aside are in a file others may read ($mode)"
  fi
done

# The next launch takes in what was set aside; then every session has its start and its stop.
launch
sessions=$((sessions + 1))
for _ in $(seq 400); do
  [ ! -e "$aside" ] && [ "$(kinds | grep -o recorder.start | wc -l)" -ge "$sessions" ] && break
  sleep 0.05
done
[ ! -e "$aside" ] || fail "the next launch did not take in the events set aside"
terminate "after taking in"
expected=$(for _ in $(seq "$sessions"); do printf 'recorder.start recorder.stop '; done)
[ "$(kinds) " = "$expected" ] || fail "a session's events were lost: $(kinds)"

seed=${TESSELLON_SEED:-$(( (RANDOM << 15) | RANDOM ))}
echo "seed $seed (TESSELLON_SEED repeats the run)"
RANDOM=$seed
for _ in $(seq 8); do
  delay_ms=$(( RANDOM % 1500 ))
  launch
  sleep "$((delay_ms / 1000)).$(printf %03d $((delay_ms % 1000)))"
  terminate "$delay_ms ms after the bus claim; seed $seed"
  echo "sigterm_to_exit_ms $elapsed_ms ($delay_ms ms after the bus claim)"
  [ "$elapsed_ms" -le "$limit_ms" ] || fail "SIGTERM took $elapsed_ms ms, $delay_ms ms after the bus claim (at most $limit_ms; TESSELLON_SEED=$seed repeats the run)"
done
python3 -c 'import re, sys
sys.exit(0 if re.fullmatch(r"(recorder\.start recorder\.stop ?)*", sys.argv[1]) else 1)' "$(kinds)" ||
  fail "a session quit in its launch lost its stop: $(kinds) (TESSELLON_SEED=$seed repeats the run)"
echo "PASS"
