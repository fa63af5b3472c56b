#!/bin/sh
# The note kept for the front application (TESSELLON_APP). With TESSELLON_LINE set it first adds
# that line; with TESSELLON_CLEAR=yes it first empties the note. One file per application in the
# storage folder, named by the application id with anything but letters, digits, dots and
# dashes left out.
umask 077
app=$(printf '%s' "$TESSELLON_APP" | tr -cd 'A-Za-z0-9.-' | sed 's/^\.*//' | cut -c1-100)
if [ -z "$app" ]; then
  echo "Tessellon doesn't know which application is in front." >&2
  exit 1
fi
file="$TESSELLON_STORAGE/$app.txt"
if [ "$TESSELLON_CLEAR" = yes ]; then
  rm -f "$file"
fi
line=$(printf '%s' "$TESSELLON_LINE" | tr '\n\t' '  ' | sed 's/^ *//; s/ *$//')
if [ -n "$line" ]; then
  printf '%s\n' "$line" >> "$file"
fi
# The application's name as today's activity knows it, else its id.
name=$(printf '%s' "$TESSELLON_DATA" | jq -r '.activity.app_name // empty' 2>/dev/null)
[ -n "$name" ] || name=$app
touch "$file"
jq -R -s -c --arg app "$app" --arg name "$name" '
  split("\n") | map(select(length > 0)) | {app: $app, name: $name, lines: ., count: length, text: join("\n")}' "$file"
