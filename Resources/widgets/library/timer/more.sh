#!/bin/sh
# One more minute on the running countdown.
f="$TESSELLON_STORAGE/end"
[ -f "$f" ] || exit 0
read -r end total < "$f"
echo "$(( end + 60 )) $(( total + 60 ))" > "$f"
