#!/bin/sh
# Succeeds when the meeting shown has a link to join, so that the card offers Join only then.
# The meeting is a flat object in the widget's data; a quote inside a text is escaped, so only the
# member itself reads as "join":".
printf '%s' "$TESSELLON_DATA" | grep -q '"meeting":{[^{}]*"join":"'
