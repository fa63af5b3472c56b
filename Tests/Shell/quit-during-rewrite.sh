#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application quits promptly while it rewrites the stored texts of a large store, and the
# next launch goes on from where the pass stopped. The store gets EVENTS events (the second
# argument; 400000 unless given), every fourth holding a password; the rewrite is made due by
# removing the setting that says it was done. Once the pass has remembered its progress (so it is
# running), SIGTERM must end the application within LIMIT_MS (the third argument; 2000 unless
# given) with status 0 and recorder.stop written; every event up to the remembered id is redacted
# and none after it. A password planted again below that id before the next launch stays: the
# next pass begins after the id instead of at the start, and redacts the rest.
# Prints "sigterm_to_exit_ms N" for Benchmarks/quit-during-rewrite.sh.
set -u
program=$1
events=${2:-400000}
limit_ms=${3:-2000}
. "$(dirname "$0")/app-under-test.sh"
if [ "${4:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send python3
  again_on_own_desktop 1280x800x24 "$program" "$events" "$limit_ms"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-quit-rewrite.XXXXXX")
app=
cleanup() { [ -n "$app" ] && kill -KILL "$app" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log" 2>/dev/null; exit 1; }

private_home "$work"

# A first launch makes the store; then it is filled and the rewrite made due again.
launch
terminate
python3 - "$database" "$settings" "$events" <<'EOF' || fail "the store could not be filled"
import json, sys, sqlite3, time
database, settings, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
# Over the last 25 days: within the detail kept, and a day as busy as a heavy user's.
span = 25 * 86400000
begin = int(time.time() * 1000) - span
def rows():
    for i in range(count):
        secret = i % 4 == 0
        title = f"deploy notes {i} password=Tr0ub4dor{i:07d}xQ - Terminal" if secret else f"Release notes for version {i} of the project - Editor"
        text = f"export DB_PASSWORD=Zq8{i:08d}abXde7 and then run the migration" if secret else f"ordinary text number {i} about the weather and lunch plans"
        yield (begin + i * span // count, i, "boot", "window.title", "org.example.editor", 42, title,
               f"https://example.org/notes/{i}", json.dumps({"text": text, "count": i}))
db = sqlite3.connect(database)
db.executemany("INSERT INTO events (ts, mono, boot_id, kind, app_bundle, pid, window, url, payload) VALUES (?,?,?,?,?,?,?,?,?)", rows())
db.commit()
db.close()
values = json.load(open(settings))
for key in [k for k in values if k.startswith("storedSecretsRedact")]:
    del values[key]
json.dump(values, open(settings, "w"))
EOF

# The pass remembers its progress a few seconds into it: then it is running.
launch
for _ in $(seq 1200); do [ -n "$(setting storedSecretsRedactionUpTo)" ] && break; kill -0 "$app" 2>/dev/null || fail "the application ended"; sleep 0.05; done
[ -n "$(setting storedSecretsRedactionUpTo)" ] || fail "the rewrite did not remember any progress within a minute"
[ -z "$(setting storedSecretsRedacted)" ] || fail "the rewrite ended before it could be interrupted: give it more events"
terminate
echo "sigterm_to_exit_ms $elapsed_ms"
[ "$elapsed_ms" -le "$limit_ms" ] || fail "SIGTERM took $elapsed_ms ms to end the application during the rewrite (at most $limit_ms)"

upto=$(setting storedSecretsRedactionUpTo)
[ -n "$upto" ] || fail "quitting forgot how far the rewrite got"
[ -z "$(setting storedSecretsRedacted)" ] || fail "an interrupted rewrite was taken for done"
python3 - "$database" "$upto" <<'EOF' || fail "the texts do not match the remembered progress"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
upto = int(float(sys.argv[2]))
kinds = [k for (k,) in db.execute("SELECT kind FROM events WHERE kind LIKE 'recorder.%' ORDER BY id")]
assert kinds and kinds[-1] == "recorder.stop", f"the last recorder event is not recorder.stop: {kinds[-3:]}"
last = db.execute("SELECT max(id) FROM events WHERE kind = 'window.title'").fetchone()[0]
assert 0 < upto < last, f"remembered {upto} of {last}"
kept = db.execute("SELECT count(*) FROM events WHERE id <= ? AND (window LIKE '%Tr0ub4dor%' OR payload LIKE '%Zq8%')", (upto,)).fetchone()[0]
assert kept == 0, f"{kept} passwords kept up to the remembered id {upto}"
after = db.execute("SELECT count(*) FROM events WHERE id > ? AND window LIKE '%password=%'", (upto,)).fetchone()[0]
untouched = db.execute("SELECT count(*) FROM events WHERE id > ? AND window LIKE '%Tr0ub4dor%'", (upto,)).fetchone()[0]
assert untouched == after > 0, f"{after - untouched} of {after} events after the remembered id {upto} were rewritten"
# Planted again below the remembered id: only a pass that starts over would redact it.
db.execute("UPDATE events SET window = 'planted password=Tr0ub4dorPLANTxQ' WHERE id = (SELECT min(id) FROM events WHERE kind = 'window.title')")
db.commit()
EOF

# The next launch goes on from there to the end.
launch
for _ in $(seq 2400); do [ "$(setting storedSecretsRedacted)" = true ] && break; kill -0 "$app" 2>/dev/null || fail "the application ended"; sleep 0.05; done
[ "$(setting storedSecretsRedacted)" = true ] || fail "the second launch did not finish the rewrite within two minutes"
terminate
[ -z "$(setting storedSecretsRedactionUpTo)" ] || fail "a finished rewrite still remembers its progress"
python3 - "$database" <<'EOF' || fail "the second launch did not go on from the remembered id"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
kept = db.execute("SELECT count(*) FROM events WHERE window LIKE '%Tr0ub4dor%' OR payload LIKE '%Zq8%'").fetchone()[0]
assert kept == 1, f"{kept} passwords kept; only the one planted below the remembered id should be"
planted = db.execute("SELECT count(*) FROM events WHERE window = 'planted password=Tr0ub4dorPLANTxQ'").fetchone()[0]
assert planted == 1, "the planted password was redacted: the pass started over"
EOF
echo "PASS"
