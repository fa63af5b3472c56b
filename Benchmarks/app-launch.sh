#!/usr/bin/env bash
# Launch-to-island-visible time and the application at rest (resident memory, CPU), next to an
# empty Qt window in the same run, on a private 1920x1080 Xvfb with openbox and a session bus of
# its own. The application starts as a login item would (--background, onboarding done), in a
# fresh data and settings folder. ALSO="<bin/tessellon> ..." (e.g. installs of the builds before and
# after a change) are launched the same way in the same run, in turn with the others.
# LOAD=N keeps N busy processes running for the whole run (on the cores LOAD_CPUS names, e.g. "2-7",
# or wherever the scheduler puts them), so every program launches on the same loaded machine. Each
# is a session of its own, as other programs on the desktop are, so the scheduler weighs it as one.
# PIN_CPUS=list runs every launched program (and its waiter) on those cores only, e.g. one idle
# core for a figure as near a quiet machine's as a shared one gives.
# Seconds at rest 0 leaves the at-rest part out.
#   [ALSO="program ..."] [LOAD=N [LOAD_CPUS=list]] [PIN_CPUS=list] app-launch.sh [build folder] [launches] [seconds at rest]
set -euo pipefail
build=$(realpath "${1:-build/release}")
launches=${2:-5}
seconds=${3:-30}
program="$build/Sources/Tessellon/tessellon"
reference="$build/Benchmarks/IslandAtRest"
waiter="$build/Benchmarks/MapWaiter"
for file in "$program" "$reference" "$waiter"; do
  [ -x "$file" ] || { echo "build the tessellon, IslandAtRest and MapWaiter targets first ($file)" >&2; exit 1; }
done

if [ "${4:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$build" "$launches" "$seconds" --inside
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellon-launch.XXXXXX")
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
openbox --sm-disable >/dev/null 2>&1 &
children+=("$!")
for _ in $(seq 1 "${LOAD:-0}"); do
  if [ -n "${LOAD_CPUS:-}" ]; then
    setsid taskset -c "$LOAD_CPUS" sh -c 'while :; do :; done' &
  else
    setsid sh -c 'while :; do :; done' &
  fi
  children+=("$!")
done
sleep 1

rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Milliseconds from the start of the command until its window named $1 is viewable, in $elapsed,
# and its main thread's CPU until then, in $main_cpu: MapWaiter starts it and hears the X server's
# map event as it comes. The process keeps running, its id in $started; end it with finish.
launch() {
  local name=$1; shift
  rm -f "$work/report"
  mkfifo "$work/report"
  if [ -n "${PIN_CPUS:-}" ]; then
    taskset -c "$PIN_CPUS" "$waiter" "$name" "$work/out" "$@" >"$work/report" &
  else
    "$waiter" "$name" "$work/out" "$@" >"$work/report" &
  fi
  waiting=$!
  children+=("$waiting")
  read -r started elapsed main_cpu <"$work/report" || {
    wait "$waiting" 2>/dev/null || true
    echo "no window named $name showed: $(cat "$work/out")" >&2
    exit 1
  }
  children+=("$started")
}

# Ends the launched program and waits for it.
finish() {
  kill -TERM "$started" 2>/dev/null || true
  wait "$waiting" 2>/dev/null || true
}

fresh() {
  rm -rf "$work/home"
  mkdir -p "$work/home/config/tessellon" "$work/home/runtime"
  chmod 700 "$work/home/runtime"
  echo '{"onboarded": true}' >"$work/home/config/tessellon/settings.json"
}
export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime"

declare -a app_times ref_times app_cpu ref_cpu
declare -A also_times also_cpu
for _ in $(seq 1 "$launches"); do
  fresh
  launch IslandAtRest "$reference" --reference
  ref_times+=("$elapsed")
  ref_cpu+=("$main_cpu")
  finish
  launch "Tessellon Island" "$program" --background
  app_times+=("$elapsed")
  app_cpu+=("$main_cpu")
  finish
  for other in ${ALSO:-}; do
    fresh
    launch "Tessellon Island" "$other" --background
    also_times[$other]+="$elapsed "
    also_cpu[$other]+="$main_cpu "
    finish
  done
done
echo "load average: $(cut -d' ' -f1 /proc/loadavg) (${LOAD:-no} busy processes of the benchmark's own${LOAD_CPUS:+ on cores $LOAD_CPUS})${PIN_CPUS:+, launches pinned to cores $PIN_CPUS}"
printf 'launch to window viewable (its map event), median of %s:\n' "$launches"
printf '  %-34s %s ms   (%s)\n' "empty Qt window (reference)" "$(printf '%s\n' "${ref_times[@]}" | median)" "${ref_times[*]}"
printf '  %-34s %s ms   (%s)\n' "tessellon --background to island" "$(printf '%s\n' "${app_times[@]}" | median)" "${app_times[*]}"
for other in ${ALSO:-}; do
  printf '  %-34s %s ms   (%s)\n' "$other" "$(printf '%s\n' ${also_times[$other]} | median)" "${also_times[$other]% }"
done
ratio() { awk -v a="$1" -v r="$2" 'BEGIN { printf "%.2f", a / r }'; }
printf '  %-34s %sx the empty window\n' "tessellon, median over median" \
  "$(ratio "$(printf '%s\n' "${app_times[@]}" | median)" "$(printf '%s\n' "${ref_times[@]}" | median)")"
echo "main thread CPU until then, median:"
printf '  %-34s %s ms   (%s)\n' "empty Qt window (reference)" "$(printf '%s\n' "${ref_cpu[@]}" | median)" "${ref_cpu[*]}"
printf '  %-34s %s ms   (%s)\n' "tessellon --background" "$(printf '%s\n' "${app_cpu[@]}" | median)" "${app_cpu[*]}"
for other in ${ALSO:-}; do
  printf '  %-34s %s ms   (%s)\n' "$other" "$(printf '%s\n' ${also_cpu[$other]} | median)" "${also_cpu[$other]% }"
done

[ "$seconds" -gt 0 ] || exit 0

# At rest: the application after its launch work is done, beside the empty window.
ticks=$(getconf CLK_TCK)
at_rest() {
  local label=$1 pid=$2
  sleep 10
  local before; before=$(cpu_ticks "$pid")
  sleep "$seconds"
  local after; after=$(cpu_ticks "$pid")
  printf '  %-34s resident %s MB, CPU %s %% of one core over %s s\n' "$label" "$(rss_mb "$pid")" \
    "$(awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * d / t / s }')" "$seconds"
}
fresh
echo "at rest:"
launch IslandAtRest "$reference" --reference
at_rest "empty Qt window (reference)" "$started"
finish
launch "Tessellon Island" "$program" --background
at_rest "tessellon --background" "$started"
finish
