#!/bin/sh
# Succeeds when the meeting shown has a link to join, and says why not otherwise, for Join asked
# from the launcher (the card offers Join by its own condition on the link).
# The meeting is a flat object in the widget's data; a quote inside a text is escaped, so only the
# member itself reads as "join":".
printf '%s' "$TESSELLON_DATA" | grep -q '"meeting":{[^{}]*"join":"' && exit 0
if printf '%s' "$TESSELLON_DATA" | grep -q '"meeting":{'; then
    echo "The next meeting has no link to join." >&2
else
    echo "There is no meeting coming up." >&2
fi
exit 1
