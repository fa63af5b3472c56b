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
# The application's name from its desktop entry, else its id. Not today's activity: its last
# span may still be the application that was in front before.
name=
IFS=:
for dir in "${XDG_DATA_HOME:-$HOME/.local/share}" ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}; do
  if [ -f "$dir/applications/$app.desktop" ]; then
    name=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Name *= *//p' "$dir/applications/$app.desktop" | head -n 1)
    break
  fi
done
unset IFS
# Our own windows are Tessellon's, also when run from where no desktop entry names them.
if [ -z "$name" ] && [ "$app" = sh.tessellon.Tessellon ]; then
  name=Tessellon
fi
[ -n "$name" ] || name=$app
touch "$file"
jq -R -s -c --arg app "$app" --arg name "$name" '
  split("\n") | map(select(length > 0)) | {app: $app, name: $name, lines: ., count: length, text: join("\n")}' "$file"
