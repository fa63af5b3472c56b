#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real application at rest under openbox, in the two states a user leaves it in: the welcome
# window of a first launch, and the island with nothing to show after the onboarding. Once it has
# settled, its threads are watched for WINDOW seconds (the second argument; 10 unless given): the
# main thread may wake only for what is due (the welcome picture's next example every 2.6 s, the
# permissions read every 3 s while the welcome window shows), the pooled threads only for the
# work those start, and no thread may spend processor time beyond a small bound. Wakeups are
# counted rather than time, as load on the machine raises time and not wakeups.
set -u
program=$1
window=${2:-10}
. "$(dirname "$0")/app-under-test.sh"
if [ "${3:-}" != --inside ]; then
  needs Xvfb xauth dbus-run-session dbus-send openbox
  again_on_own_desktop 1920x1080x24 "$program" "$window"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-at-rest.XXXXXX")
app=
manager=
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- application log"; cat "$work/app.log" 2>/dev/null; exit 1; }

openbox >/dev/null 2>&1 &
manager=$!

# Per thread of the application: id, name, processor ticks, voluntary context switches. Read by
# one process: the application notices processes that start, so a reader per thread would wake it.
threads() {
  python3 - "/proc/$app/task" <<'EOF' 2>/dev/null
import os, sys
folder = sys.argv[1]
for tid in os.listdir(folder):
    try:
        stat = open(f"{folder}/{tid}/stat").read()
        status = open(f"{folder}/{tid}/status").read().splitlines()
        name = open(f"{folder}/{tid}/comm").read().strip().replace(" ", "_")
    except OSError:
        continue  # ended meanwhile
    fields = stat[stat.rindex(")") + 2:].split()
    switches = next(line.split()[1] for line in status if line.startswith("voluntary_ctxt_switches"))
    print(tid, name, int(fields[11]) + int(fields[12]), switches)
EOF
}

# Settles the running application, watches it for the window and checks the bounds: the main
# thread's wakeups, the pooled threads' wakeups together, and every thread's ticks.
at_rest() {
  local state=$1 main_bound=$2 pooled_bound=$3
  # Settled: the launch's reads and the first pictures are done.
  sleep 15
  kill -0 "$app" 2>/dev/null || fail "the application ended ($state)"
  threads > "$work/before"
  sleep "$window"
  threads > "$work/after"
  python3 - "$work/before" "$work/after" "$state" "$window" "$main_bound" "$pooled_bound" "$(getconf CLK_TCK)" "$app" <<'EOF'
import sys
before_path, after_path, state, window, main_bound, pooled_bound, hz, pid = sys.argv[1:]
window, main_bound, pooled_bound, hz = float(window), float(main_bound), float(pooled_bound), int(hz)
def read(path):
    rows = {}
    for line in open(path):
        tid, name, ticks, switches = line.split()
        rows[tid] = (name, int(ticks), int(switches))
    return rows
before, after = read(before_path), read(after_path)
main_wakeups = pooled_wakeups = 0
ticks = {}
for tid, (name, t, s) in after.items():
    t0, s0 = before.get(tid, (name, 0, 0))[1:]
    if tid == pid:
        main_wakeups = s - s0
    elif name == "Thread_(pooled)":
        pooled_wakeups += s - s0
    ticks[f"{name}/{tid}"] = t - t0
print(f"{state}: main thread wakeups {main_wakeups}, pooled threads wakeups {pooled_wakeups}, "
      f"ticks {sum(ticks.values())} over {window:g} s")
problems = []
if main_wakeups > main_bound * window:
    problems.append(f"the main thread woke {main_wakeups} times in {window:g} s (at most {main_bound * window:g})")
if pooled_wakeups > pooled_bound * window:
    problems.append(f"the pooled threads woke {pooled_wakeups} times in {window:g} s (at most {pooled_bound * window:g})")
# A tenth of the window for the whole process: room for a loaded machine, far from a spinning core.
if sum(ticks.values()) > hz * window / 10:
    problems.append(f"the threads spent {sum(ticks.values())} ticks in {window:g} s: {ticks}")
if problems:
    print("FAIL: " + state + ": " + "; ".join(problems))
    sys.exit(1)
EOF
}

# The welcome window of a first launch. Per 2.6 s the picture's next example and per 3 s the
# permissions read on a worker, each with a few wakeups for its answer and the X server's reply.
private_home "$work/first"
rm -f "$settings"
"$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 1000); do owned && break; kill -0 "$app" 2>/dev/null || fail "the application ended at launch"; sleep 0.02; done
at_rest "the welcome window" 4 1.5 || fail "the welcome window is not at rest"
terminate "with the welcome window"

# The island with nothing to show: nothing is due within the window.
private_home "$work/onboarded"
launch
at_rest "the idle island" 2 0.5 || fail "the idle island is not at rest"
terminate "with the island idle"
echo "PASS"
