#!/usr/bin/env bash
# CPU and resident memory at rest, on a private 1920x1080 Xvfb with openbox (and xcompmgr with
# --compositor): an empty Qt window (the floor of any Qt program), the island window alone with a
# compact widget, and the whole application (fresh settings, onboarding done) previewing the
# compact "clipboard" widget. A picture of the screen at the end shows what was measured.
#   island-at-rest.sh [build folder] [seconds] [--compositor]
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi
build=${1:-build/release}
seconds=${2:-60}
compositor=${3:-}
harness="$build/Benchmarks/IslandAtRest"
[ -x "$harness" ] || { echo "build the IslandAtRest target first ($harness)" >&2; exit 1; }

children=()
cleanup() {
  for pid in "${children[@]}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
  # Waited for: an X server's lock file goes only as it ends.
  for pid in "${children[@]}"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
source "$(dirname "$0")/private-xvfb.sh"
start_xvfb
children+=("$server")
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
children+=("$!")
if [ "$compositor" = "--compositor" ]; then
  xcompmgr -c >/dev/null 2>&1 &
  children+=("$!")
fi
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

measure() {
  local label=$1; shift
  "$@" > /tmp/island-at-rest.$$ 2>/dev/null &
  local pid=$!
  children+=("$pid")
  for _ in $(seq 1 100); do grep -q ready /tmp/island-at-rest.$$ 2>/dev/null && break; sleep 0.1; done
  sleep 5 # let start-up work and the first animations finish
  [ -n "${shot:-}" ] && import -window root "$shot.start.png" 
  local before; before=$(cpu_ticks "$pid")
  sleep "$seconds"
  local after; after=$(cpu_ticks "$pid")
  local percent; percent=$(awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * d / t / s }')
  printf '%-34s CPU %s %% of one core over %s s, resident %s MB\n' "$label" "$percent" "$seconds" "$(rss_mb "$pid")"
  [ -n "${shot:-}" ] && import -window root "$shot.end.png"
  kill "$pid"
  rm -f /tmp/island-at-rest.$$
}

measure "empty Qt window" "$harness" --reference
measure "island window, compact widget" "$harness"
app="$build/Sources/Tessellon/tessellon"
if [ -x "$app" ]; then
  home=$(mktemp -d)
  mkdir -p "$home/config/tessellon" "$home/data" "$home/run"
  chmod 700 "$home/run"
  echo '{"onboarded": true}' > "$home/config/tessellon/settings.json"
  shot="${TMPDIR:-/tmp}/island-at-rest-app"
  measure "application, compact widget" env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" "$app" --preview clipboard
  echo "pictures of the screen: $shot.start.png, $shot.end.png"
  rm -rf "$home"
fi
