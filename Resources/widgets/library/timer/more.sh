#!/bin/sh
# One more minute on the running countdown.
f="$TESSELLON_STORAGE/end"
[ -f "$f" ] || exit 0
if ! read -r end total < "$f" || ! [ "$end" -gt 0 ] 2>/dev/null || ! [ "$total" -ge 0 ] 2>/dev/null; then
  echo "Can't read when the timer ends." >&2
  exit 1
fi
# Written aside and moved over, so a full disk leaves the old end as it was.
if ! echo "$(( end + 60 )) $(( total + 60 ))" 2>/dev/null > "$f.new" || ! mv -f "$f.new" "$f"; then
  rm -f "$f.new"
  echo "Can't add a minute: the disk may be full." >&2
  exit 1
fi
