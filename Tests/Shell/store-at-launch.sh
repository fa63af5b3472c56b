#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application over a store the last release left: EVENTS events (the second argument;
# 300000 unless given) over 45 days, the older third with detail due for removal, today's busy,
# a few texts the last release kept under its weaker rules, and its mark of the rules (the
# number 3). Each launch the retention pass and the rewrite of stored text begin anew on workers.
# - SIGTERM ends the application within LIMIT_MS (the third argument; 1000 unless given) however
#   soon it comes: at once when the application claims its bus name, once the rewrite runs, and
#   while another connection holds the store's write lock and the rewrite waits for it.
# - With the store held by another connection from before the launch, the rewrite waits; let go,
#   it ends in the same launch, and none of the last release's secrets stays.
# Prints "sigterm_to_exit_ms <moment> N" for each quit.
set -u
program=$1
events=${2:-300000}
limit_ms=${3:-1000}
. "$(dirname "$0")/app-under-test.sh"
if [ "${4:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send python3
  again_on_own_desktop 1280x800x24 "$program" "$events" "$limit_ms"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-store-launch.XXXXXX")
app=
holder=
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$holder" ] && kill -KILL "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log" 2>/dev/null; exit 1; }

private_home "$work"
# The recorder says when the rewrite waits for the store.
export QT_LOGGING_RULES="sh.tessellon.app.recorder.info=true"
# Waits until the application's log holds the text.
logged() {
  for _ in $(seq 3000); do grep -q "$1" "$work/app.log" && return 0; kill -0 "$app" 2>/dev/null || fail "the application ended"; sleep 0.02; done
  fail "the application did not log \"$1\" within a minute"
}
# Quits as terminate does, and holds the time to the limit.
timed_terminate() {
  terminate "$1"
  echo "sigterm_to_exit_ms $1 $elapsed_ms"
  [ "$elapsed_ms" -le "$limit_ms" ] || fail "SIGTERM took $elapsed_ms ms to end the application ($1; at most $limit_ms)"
}
# Another connection takes the store's write lock and holds it until release_store.
hold_store() {
  mkfifo "$work/release"
  python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
db.execute("BEGIN IMMEDIATE")
open(sys.argv[2], "w").close()
open(sys.argv[3]).read()
db.execute("COMMIT")' "$database" "$work/held" "$work/release" &
  holder=$!
  for _ in $(seq 3000); do [ -e "$work/held" ] && return 0; sleep 0.02; done
  fail "the write lock of the store could not be taken"
}
release_store() {
  echo >"$work/release"
  wait "$holder" || fail "the transaction that held the store failed"
  holder=
  rm -f "$work/held" "$work/release"
}
# The store and settings as the last release left them.
last_release() {
  python3 - "$database" "$settings" <<'EOF' || fail "the store could not be reset"
import json, sys, sqlite3
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE events SET window = 'API_KEY=$Tr0ub4dor3xQ — Terminal', url = 'postgres://app:$Tr0ub4dor3xQ@db/app',"
           " payload = json_object('text', 'DB_PASSWORD=\"&abXde7Qzxyzw\"') WHERE boot_id = 'last-release'")
db.commit()
values = json.load(open(sys.argv[2]))
for key in [k for k in values if k.startswith("storedSecretsRedact")]:
    del values[key]
values["storedSecretsRedacted"] = True
values["storedSecretsRedactionRules"] = 3
json.dump(values, open(sys.argv[2], "w"))
EOF
}

# A first launch makes the store (and the font cache of the home, which takes its time); then it is filled.
launch
kill -TERM "$app"
wait "$app" || fail "SIGTERM ended the first launch with $?"
app=
python3 - "$database" "$events" <<'EOF' || fail "the store could not be filled"
import json, sys, sqlite3, time
database, count = sys.argv[1], int(sys.argv[2])
day = 86400000
now = int(time.time() * 1000)
begin = now - 45 * day
today = now - now % day
kinds = ["window.title", "clipboard.copy", "input.click", "browser.url", "screenshot"]
def rows():
    for i in range(count):
        # The last tenth today, the rest over the 45 days before.
        ts = today + (i % 1000) * 1000 if i >= count * 9 // 10 else begin + i * 44 * day // count
        kind = kinds[i % len(kinds)]
        payload = {"text": f"ordinary text number {i} about the weather", "target": "Button OK", "x": 10, "y": 20,
                   "prev": f"https://example.org/p/{i}", "tab_title": f"page {i}", "ocr_text": f"screen text {i}"}
        yield (ts, i, "boot", kind, "org.example.editor", 42, f"Release notes {i} - Editor",
               f"https://example.org/notes/{i}?q={i}", json.dumps(payload))
    for i in range(3):
        yield (now - 2 * day + i, i, "last-release", "window.title", "org.example.terminal", 7, "", "", "{}")
db = sqlite3.connect(database)
db.executemany("INSERT INTO events (ts, mono, boot_id, kind, app_bundle, pid, window, url, payload) VALUES (?,?,?,?,?,?,?,?,?)", rows())
db.commit()
db.close()
EOF

# Quitting at once, as the launch's store work begins.
last_release
launch
timed_terminate "at the bus claim"
# Quitting while the rewrite runs.
last_release
launch
for _ in $(seq 3000); do [ -n "$(setting storedSecretsRedactionUpTo)" ] && break; [ "$(setting storedSecretsRedacted)" = true ] && break; kill -0 "$app" 2>/dev/null || fail "the application ended"; sleep 0.02; done
timed_terminate "while the rewrite runs"
# Quitting while the rewrite waits for a store another connection holds.
last_release
hold_store
launch
logged "redacting stored text waits for the store"
timed_terminate "while the store is held elsewhere"
release_store

# Held from before the launch: the rewrite waits, and once the store is let go it ends in the same launch.
last_release
hold_store
launch
logged "redacting stored text waits for the store"
[ "$(setting storedSecretsRedactionRules)" = 3 ] || fail "the rewrite ended while the store was held"
release_store
for _ in $(seq 6000); do [ "$(setting storedSecretsRedacted)" = true ] && [ "$(setting storedSecretsRedactionRules)" != 3 ] && break; kill -0 "$app" 2>/dev/null || fail "the application ended"; sleep 0.02; done
rules=$(setting storedSecretsRedactionRules)
[ "$rules" != 3 ] && [ -n "$rules" ] || fail "the rewrite did not end within two minutes of the store being let go"
grep -q "redacting stored text failed" "$work/app.log" && fail "the rewrite gave up"
timed_terminate "after the rewrite"
python3 - "$database" <<'EOF' || fail "the last release's secrets were not all rewritten"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
left = db.execute("SELECT count(*) FROM events WHERE window LIKE '%Tr0ub4dor3xQ%' OR url LIKE '%Tr0ub4dor3xQ%'"
                  " OR payload LIKE '%abXde7Qzxyzw%'").fetchone()[0]
assert left == 0, f"{left} rows keep a secret"
rewritten = db.execute("SELECT count(*) FROM events WHERE boot_id = 'last-release' AND window LIKE 'API_KEY=[secret]%'").fetchone()[0]
assert rewritten == 3, f"{rewritten} of 3 titles rewritten"
EOF
echo "PASS"
