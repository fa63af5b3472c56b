#!/bin/sh
# Whether any MPRIS player is on the session bus; player.sh runs on a schedule only while one is.
# Run when another application comes to the front and when player.sh finds the last one gone.
# The file "players" is there while a player is: player.sh removes it to say the last one left.
. ./mpris.sh
mark="$TESSELLON_STORAGE/players"
if [ -n "$(list_players)" ]; then
  [ -e "$mark" ] || : > "$mark"
  echo '{"present": true}'
else
  rm -f "$mark"
  echo '{"present": false}'
fi
