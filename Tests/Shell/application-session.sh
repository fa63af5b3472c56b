#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application on an X server and a session bus of its own: it starts
# quietly with the island on screen, a second launch hands a tessellon:// address to it and ends with status 0, the first
# shows the feedback form for it, opening it again shows its window, and SIGTERM ends the first
# with status 0 after "recorder.stop" is written. --help and --version print and end without
# reaching it. Its standard error holds no debug or info lines
# unless QT_LOGGING_RULES asks for them. SIGTERM also ends a launch that is showing its alert
# about a database it cannot open.
set -u
program=$1
. "$(dirname "$0")/app-under-test.sh"
if [ "${2:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send xdotool xwininfo python3
  again_on_own_desktop 1280x800x24 "$program"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-session.XXXXXX")
app=
cleanup() { [ -n "$app" ] && kill -KILL "$app" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log"; exit 1; }

# A home of its own too: nothing started here reads the user's start-up files or settings, nor
# the machine's desktop entries (an installed browser is not the test's).
private_home "$work"

# A window of the application with exactly this title (xdotool's search ignores case).
window() {
  for id in $(xdotool search --pid "$app" --name "^$1\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return; }
  done
}

"$program" --background >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 200); do owned && break; kill -0 "$app" 2>/dev/null || fail "the application ended at launch"; sleep 0.05; done
owned || fail "the application did not claim sh.tessellon.app"
# The island is mapped once the launch sequence is through and the event loop runs.
for _ in $(seq 100); do xwininfo -name "Tessellon Island" 2>/dev/null | grep -q IsViewable && break; sleep 0.05; done
xwininfo -name "Tessellon Island" 2>/dev/null | grep -q IsViewable || fail "the island is not on screen"
[ -z "$(window Tessellon)" ] || fail "--background opened the main window"
! grep -q "launched" "$work/app.log" || fail "info lines reach standard error without being asked for"

"$program" tessellon://feedback/not-for-me >"$work/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with $status: $(cat "$work/second.log")"
for _ in $(seq 100); do [ -n "$(window 'Send Feedback')" ] && break; sleep 0.05; done
[ -n "$(window 'Send Feedback')" ] || fail "the first instance did not open the feedback form"

# --help and --version answer as command-line programs do: printed, status 0, and the running
# instance is not brought forward.
for option in --help -h --version; do
  "$program" "$option" >"$work/info.log" 2>&1 || fail "$option ended with $?: $(cat "$work/info.log")"
  case $option in
    --version) grep -Eq '^tessellon [0-9]+\.[0-9]+' "$work/info.log" || fail "--version printed: $(cat "$work/info.log")" ;;
    *) grep -q '^Usage: tessellon' "$work/info.log" || fail "$option printed: $(cat "$work/info.log")" ;;
  esac
done
sleep 0.3
[ -z "$(window Tessellon)" ] || fail "--help or --version brought the main window forward"

"$program" >"$work/third.log" 2>&1 || fail "the third launch failed"
for _ in $(seq 100); do [ -n "$(window Tessellon)" ] && break; sleep 0.05; done
[ -n "$(window Tessellon)" ] || fail "opening the application again did not show its window"

kill -TERM "$app"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with $status"
kinds=$(python3 -c 'import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("select kind from events order by id").fetchall()
print(" ".join(kind for (kind,) in rows))' "$XDG_DATA_HOME/Tessellon/tessellon.sqlite") || fail "the activity database does not read"
[ "${kinds%% *}" = recorder.start ] || fail "the recording did not start with recorder.start: $kinds"
[ "${kinds##* }" = recorder.stop ] || fail "the recorder was not flushed with recorder.stop at SIGTERM: $kinds"

# Asked for, the shell's info lines come.
QT_LOGGING_RULES="sh.tessellon.app.shell.info=true" "$program" --background >"$work/asked.log" 2>&1 &
app=$!
for _ in $(seq 200); do grep -q "launched" "$work/asked.log" && break; kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
grep -q "launched" "$work/asked.log" || fail "QT_LOGGING_RULES did not bring the shell's info lines: $(cat "$work/asked.log")"
kill -TERM "$app"
wait "$app"
app=

# A database that is not one: the launch shows its alert, and SIGTERM still ends the application
# (before its main loop runs, quitting had done nothing and the alert stayed).
rm -rf "$XDG_DATA_HOME/Tessellon"
mkdir -p "$XDG_DATA_HOME/Tessellon"
head -c 8192 /dev/urandom > "$XDG_DATA_HOME/Tessellon/tessellon.sqlite"
"$program" --background >"$work/broken.log" 2>&1 &
app=$!
for _ in $(seq 200); do [ -n "$(window Tessellon)" ] && break; kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
[ -n "$(window Tessellon)" ] || fail "the launch did not alert about the database: $(cat "$work/broken.log")"
kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "SIGTERM did not end the launch that shows the database alert"
wait "$app"
app=
echo "PASS"
