#!/bin/sh
# CPU use since the last run (from /proc/stat), memory in use, the load average and the busiest
# processes. The previous CPU sample and the recent history live in the storage folder.
state="$TESSELLON_STORAGE/cpu"
history="$TESSELLON_STORAGE/history"
sample() {
  read -r _ user nice system idle iowait irq softirq steal _ < /proc/stat
  busy=$(( user + nice + system + irq + softirq + steal ))
  total=$(( busy + idle + iowait ))
}
sample
if ! { [ -f "$state" ] && read -r lastBusy lastTotal < "$state" && [ "$total" -gt "$lastTotal" ] 2>/dev/null; }; then
  # Nothing earlier to measure from (the first run, or counters reset by a restart): a short
  # sample now, so the first figure is a measured one and not 0%.
  lastBusy=$busy
  lastTotal=$total
  sleep 0.5
  sample
fi
cpu=0
if [ "$total" -gt "$lastTotal" ]; then
  cpu=$(( (busy - lastBusy) * 100 / (total - lastTotal) ))
fi
echo "$busy $total" > "$state"
# The last 30 samples, oldest first, for the sparkline.
{ cat "$history" 2>/dev/null; echo "$cpu"; } | tail -n 30 > "$history.new" && mv "$history.new" "$history"

ps -eo pcpu=,comm= --sort=-pcpu 2>/dev/null | head -n 5 > "$TESSELLON_STORAGE/top"

awk -v cpu="$cpu" -v historyFile="$history" -v topFile="$TESSELLON_STORAGE/top" '
function esc(s) { gsub(/\\/, "\\\\\\\\", s); gsub(/"/, "\\\"", s); gsub(/\t/, " ", s); return s }
FILENAME == "/proc/meminfo" && $1 == "MemTotal:" { memTotal = $2 }
FILENAME == "/proc/meminfo" && $1 == "MemAvailable:" { memFree = $2 }
FILENAME == "/proc/loadavg" { load1 = $1; load5 = $2; load15 = $3 }
END {
  while ((getline line < historyFile) > 0) { points = points sep line; sep = ", " }
  sep = ""
  while ((getline line < topFile) > 0) {
    split(line, f, " "); name = line; sub(/^[ \t]*[0-9.]+[ \t]+/, "", name)
    top = top sep sprintf("{\"name\": \"%s\", \"cpu\": \"%s%%\"}", esc(name), f[1]); sep = ", "
  }
  used = memTotal - memFree
  memPct = memTotal > 0 ? int(used * 100 / memTotal + 0.5) : 0
  printf "{\"cpu\": %d, \"cpu_text\": \"%d%%\", \"busy\": %s, \"mem\": %d, \"mem_text\": \"%.1f of %.1f GB\", \"load\": \"%s  %s  %s\", \"history\": [%s], \"top\": [%s]}\n",
    cpu, cpu, (cpu >= 80 ? "true" : "false"), memPct, used / 1048576, memTotal / 1048576, load1, load5, load15, points, top
}' /proc/meminfo /proc/loadavg
