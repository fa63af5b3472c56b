#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application with Next Meeting on and a calendar file whose first events have rules that
# never occur (a 30 February at every frequency, a set position past the year's days, a 366th day
# in years that have none, with a count and without; libical looked for the next one of these for
# minutes within one call) and whose last event is a meeting five minutes away, in a colour of its
# own; a file read before it holds the same rules. The island must show that meeting (its colour on
# screen), no core may spin afterwards, and SIGTERM must end the application within LIMIT_MS (the
# second argument; 1000 unless given) with status 0 and recorder.stop written.
set -u
program=$1
limit_ms=${2:-1000}
. "$(dirname "$0")/app-under-test.sh"
if [ "${3:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send xwininfo import python3
  again_on_own_desktop 1280x800x24 "$program" "$limit_ms"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-calendar-rule.XXXXXX")
app=
cleanup() { [ -n "$app" ] && kill -KILL "$app" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log" 2>/dev/null; exit 1; }

private_home "$work"
mkdir -p "$work/calendars"
printf '{"onboarded": true, "widgetSwitches": {"next-meeting": true}, "calendarFolders": ["%s"]}\n' "$work/calendars" > "$settings"

python3 - "$work/calendars/work.ics" <<'EOF'
import sys, time
def stamp(t):
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(t))
now = time.time()
events = []
n = 0
rules = [f"FREQ={frequency};BYMONTH=2;BYMONTHDAY=30"
         for frequency in ("SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY")]
rules += ["FREQ=YEARLY;BYDAY=MO;BYSETPOS=-400", "FREQ=YEARLY;INTERVAL=4;BYYEARDAY=366", "FREQ=MONTHLY;BYMONTH=4;BYMONTHDAY=31"]
for rule in rules:
    for count in ("", ";COUNT=5"):
        n += 1
        events.append(f"BEGIN:VEVENT\r\nUID:never{n}\r\nSUMMARY:Never\r\nDTSTART:{stamp(now - 86400)}\r\n"
                      f"DTEND:{stamp(now - 86400 + 60)}\r\nRRULE:{rule}{count}\r\nEND:VEVENT\r\n")
# The same rules in a file read before this one, too.
open(sys.argv[1].replace("work.ics", "another.ics"), "w").write(
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + "".join(events) + "END:VCALENDAR\r\n")
events.append(f"BEGIN:VEVENT\r\nUID:real\r\nSUMMARY:Planning\r\nCOLOR:#FF00FF\r\nDTSTART:{stamp(now + 300)}\r\n"
              f"DTEND:{stamp(now + 1800)}\r\nEND:VEVENT\r\n")
open(sys.argv[1], "w").write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + "".join(events) + "END:VCALENDAR\r\n")
EOF

# Pixels of the meeting's own colour at the top of the screen, where the island is.
meeting_shown() {
  import -window root -crop 1280x120+0+0 +repage -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
pixels = parts[4] if len(parts) == 5 else b""
count = sum(1 for i in range(0, len(pixels) - 2, 3)
            if pixels[i] > 200 and pixels[i + 1] < 60 and pixels[i + 2] > 200)
sys.exit(0 if count >= 4 else 1)'
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }

launch
for _ in $(seq 600); do meeting_shown && break; kill -0 "$app" 2>/dev/null || fail "the application ended"; sleep 0.05; done
meeting_shown || fail "the island did not show the meeting beside the rules that never occur within 30 s"
# Once it shows, nothing may still be searching: a second of wall time costs little processor time.
before=$(cpu_ticks)
sleep 1
spent=$(( $(cpu_ticks) - before ))
ticks=$(getconf CLK_TCK)
[ "$spent" -le $(( ticks / 2 )) ] || fail "the application used $spent of $ticks ticks in a second after the meeting showed"
terminate "with the calendar read"
echo "sigterm_to_exit_ms $elapsed_ms"
[ "$elapsed_ms" -le "$limit_ms" ] || fail "SIGTERM took $elapsed_ms ms to end the application (at most $limit_ms)"
python3 - "$database" <<'EOF' || fail "the recorder's last writes are missing"
import sqlite3, sys
kinds = [k for (k,) in sqlite3.connect(sys.argv[1]).execute("SELECT kind FROM events WHERE kind LIKE 'recorder.%' ORDER BY id")]
assert kinds and kinds[-1] == "recorder.stop", kinds[-3:]
EOF
echo "PASS"
