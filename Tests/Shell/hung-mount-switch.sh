#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application recording, with openbox, while a terminal started from a FUSE mount
# (bindfs) whose daemon is then stopped, and a terminal whose window names as its own (once the
# mount stopped) a process started from that mount, are switched to and from, and a window opens:
# every look at those programs' files waits for the stopped mount. The GUI thread must answer all
# along (its longest bus round trip, measured while the switches go on, under LIMIT_MS, the second
# argument; 1000 unless given: a look that waited for the mount would hold it until the mount
# answers, while a machine shared with other work may hold it for a few hundred milliseconds), and
# SIGTERM must then end the application within a second with status 0. Left out (status 77) where
# this user can't open /dev/fuse.
set -u
program=$1
limit_ms=${2:-1000}
. "$(dirname "$0")/app-under-test.sh"
if [ "${3:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send xdotool xprop xterm openbox bindfs fusermount3 python3
  device=/dev/fuse
  if [ ! -r "$device" ] || [ ! -w "$device" ]; then
    echo "left out: this user can't open /dev/fuse (no FUSE here)"
    exit 77
  fi
  again_on_own_desktop 1280x800x24 "$program" "$limit_ms"
fi

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-hung-mount.XXXXXX")
app= daemon= wm= pings= sleeper=
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$pings" ] && kill "$pings" 2>/dev/null
  [ -n "$sleeper" ] && kill -KILL "$sleeper" 2>/dev/null
  if [ -n "$daemon" ]; then
    kill -CONT "$daemon" 2>/dev/null
    fusermount3 -u -z "$work/mounted" 2>/dev/null
    kill "$daemon" 2>/dev/null
  fi
  pkill -KILL -P $$ xterm 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log" 2>/dev/null; exit 1; }

private_home "$work"
openbox --config-file /dev/null >"$work/wm.log" 2>&1 &
wm=$!

active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '/0x/ { printf "%d\n", $NF }'; }
# The id of the window with exactly this title, once it is mapped.
window_named() {
  local id
  for _ in $(seq 400); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
switch_to() {
  for attempt in $(seq 400); do
    [ $((attempt % 20)) = 1 ] && xdotool windowactivate "$1" 2>/dev/null
    [ "$(active)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the switch to window $1 did not happen"
}
# The terminal run from the stopped mount may itself hang (its program's pages are read from
# there), and its window manager then waits for it: its switch is asked, not awaited.
switch_towards() {
  xdotool windowactivate "$1" 2>/dev/null
  for _ in $(seq 40); do [ "$(active)" = "$1" ] && return 0; sleep 0.05; done
}

mkdir -p "$work/apps" "$work/mounted"
cp "$(command -v xterm)" "$work/apps/xterm"
cp "$(command -v sleep)" "$work/apps/sleep"
bindfs -f -o attr_timeout=0,entry_timeout=0 "$work/apps" "$work/mounted" 2>"$work/bindfs.log" &
daemon=$!
for _ in $(seq 200); do [ -x "$work/mounted/xterm" ] && break; kill -0 "$daemon" 2>/dev/null || break; sleep 0.05; done
if [ ! -x "$work/mounted/xterm" ]; then
  echo "left out: bindfs could not mount here: $(cat "$work/bindfs.log")"
  exit 77
fi

launch
xterm -title "plain notes" -e sleep 600 &
"$work/mounted/xterm" -title "mounted notes" -e sleep 600 &
plain=$(window_named "plain notes") || fail "the plain terminal did not show"
mounted=$(window_named "mounted notes") || fail "the terminal from the mount did not show"
"$work/mounted/sleep" 600 &
sleeper=$!
xterm -title "naming notes" -e sleep 600 &
naming=$(window_named "naming notes") || fail "the naming terminal did not show"
switch_to "$mounted"
switch_to "$naming"
switch_to "$plain"

# The GUI thread's round trips, asked one after another, measured from the mount's stop until the
# switches are done.
python3 "$here/bus-round-trips.py" sh.tessellon.app /sh/tessellon/App "$work/measure" "$work/stop" >"$work/pings" 2>&1 &
pings=$!
for _ in $(seq 600); do grep -q ready "$work/pings" && break; sleep 0.05; done
grep -q ready "$work/pings" || fail "the application did not answer on the bus within 30 s: $(cat "$work/pings")"
touch "$work/measure"
kill -STOP "$daemon"
# Named only now: nothing of that program was read while its file system answered.
xprop -id "$naming" -f _NET_WM_PID 32c -set _NET_WM_PID "$sleeper"
for target in "$mounted" "$naming" "$plain" "$mounted" "$naming" "$plain"; do
  if [ "$target" = "$mounted" ]; then switch_towards "$target"; else switch_to "$target"; fi
  sleep 0.3
done
# A window opens: the window list is read again.
xterm -title "third notes" -e sleep 600 &
third=$(window_named "third notes") || fail "the third terminal did not show"
switch_to "$third"
sleep 0.5
touch "$work/stop"
wait "$pings"
pings=
read -r longest count < <(tail -n 1 "$work/pings") || fail "no round trips measured: $(cat "$work/pings")"
echo "gui_round_trip_longest_ms $longest over $count calls"
[ "${count:-0}" -ge 10 ] || fail "only $count round trips were made: $(cat "$work/pings")"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$longest" "$limit_ms" \
  || fail "the GUI thread took $longest ms to answer while a program's file system hung (at most $limit_ms)"
terminate "with a program's file system hung"
echo "sigterm_to_exit_ms $elapsed_ms"
[ "$elapsed_ms" -le 1000 ] || fail "SIGTERM took $elapsed_ms ms to end the application (at most 1000)"
echo "PASS"
