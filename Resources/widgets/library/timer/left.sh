#!/bin/sh
# The time left on the countdown, ready to show; "done" turns true when it is up.
f="$TESSELLON_STORAGE/end"
if [ ! -f "$f" ]; then
  echo '{"running": false, "done": false, "left": "", "elapsed": 0, "total": 0, "ends": ""}'
  exit 0
fi
# An end that can't be read is a failure, never a timer that is up.
if ! read -r end total < "$f" || ! [ "$end" -gt 0 ] 2>/dev/null || ! [ "$total" -ge 0 ] 2>/dev/null; then
  echo "Can't read when the timer ends." >&2
  exit 1
fi
left=$(( end - $(date +%s) ))
ends=$(date -d "@$end" +"$(sh ./clock.sh)")
if [ "$left" -le 0 ]; then
  printf '{"running": false, "done": true, "left": "0:00", "elapsed": %d, "total": %d, "ends": "%s"}\n' "$total" "$total" "$ends"
elif [ "$left" -ge 3600 ]; then
  printf '{"running": true, "done": false, "left": "%d:%02d:%02d", "elapsed": %d, "total": %d, "ends": "%s"}\n' \
    $(( left / 3600 )) $(( left % 3600 / 60 )) $(( left % 60 )) $(( total - left )) "$total" "$ends"
else
  printf '{"running": true, "done": false, "left": "%d:%02d", "elapsed": %d, "total": %d, "ends": "%s"}\n' \
    $(( left / 60 )) $(( left % 60 )) $(( total - left )) "$total" "$ends"
fi
