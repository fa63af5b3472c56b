#!/bin/sh
# Reads TESSELLON_LENGTH ("5m", "90s", "1h30m", "1.5h", "10:00", "25", also "timer 5m") and stores
# the end time; the watch left.sh counts down from it. Without a length it starts the last one again.
# A running countdown is never replaced unseen: the user stops it first.
if [ -f "$TESSELLON_STORAGE/end" ] && read -r end _ < "$TESSELLON_STORAGE/end" && [ "$end" -gt "$(date +%s)" ] 2>/dev/null; then
  echo "A timer is already running until $(date -d "@$end" +%H:%M): stop it first." >&2
  exit 1
fi
length=$TESSELLON_LENGTH
[ -n "$length" ] || length=$(cat "$TESSELLON_STORAGE/last" 2>/dev/null)
seconds=$(printf '%s\n' "$length" | awk '
function unit(u) {
  if (u ~ /^(h|hr|hrs|hour|hours)$/) return 3600
  if (u ~ /^(m|min|mins|minute|minutes)$/) return 60
  if (u ~ /^(s|sec|secs|second|seconds)$/) return 1
  return 0
}
{
  t = tolower($0)
  sub(/^[ \t]+/, "", t); sub(/[ \t]+$/, "", t)
  sub(/^timer[ \t]*/, "", t); sub(/^for[ \t]+/, "", t)
  if (t ~ /^[0-9]+:[0-9][0-9]?(:[0-9][0-9]?)?$/) {
    n = split(t, part, ":")
    total = 0
    for (i = 1; i <= n; i++) total = total * 60 + part[i]
    print int(total); exit
  }
  gsub(/[ \t]+/, "", t)
  if (t ~ /^[0-9]+(\.[0-9]+)?$/) { print int(t * 60 + 0.5); exit }
  total = 0
  while (t != "") {
    if (!match(t, /^[0-9]+(\.[0-9]+)?/)) { print "bad"; exit }
    number = substr(t, 1, RLENGTH); t = substr(t, RLENGTH + 1)
    if (!match(t, /^[a-z]+/)) { print "bad"; exit }
    u = unit(substr(t, 1, RLENGTH)); t = substr(t, RLENGTH + 1)
    if (u == 0) { print "bad"; exit }
    total += number * u
  }
  print int(total + 0.5)
}')
case $seconds in
  '' | bad | 0)
    echo "Can't read \"$length\" as a time: try 5m, 90s or 1h30m." >&2
    exit 1 ;;
esac
if [ "$seconds" -gt 86400 ]; then
  echo "A timer runs for at most 24 hours." >&2
  exit 1
fi
# The end goes in whole or not at all: an empty or cut one (a full disk) would read as a finished timer.
f="$TESSELLON_STORAGE/end"
if ! echo "$(( $(date +%s) + seconds )) $seconds" 2>/dev/null > "$f.new" || ! mv -f "$f.new" "$f"; then
  rm -f "$f.new"
  echo "Can't save when the timer ends: the disk may be full." >&2
  exit 1
fi
# Only for "Again"; a timer that runs does not need it.
printf '%s\n' "$length" 2>/dev/null > "$TESSELLON_STORAGE/last.new" && mv -f "$TESSELLON_STORAGE/last.new" "$TESSELLON_STORAGE/last" ||
  rm -f "$TESSELLON_STORAGE/last.new"
exit 0
