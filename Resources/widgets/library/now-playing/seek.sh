#!/bin/sh
# Moves the playing song to TESSELLON_SEEK_TO seconds.
. ./mpris.sh
case $TESSELLON_SEEK_TO in
  '' | *[!0-9]*) echo "Not a position: $TESSELLON_SEEK_TO" >&2; exit 1 ;;
esac
name=$(pick_player)
if [ -z "$name" ]; then
  echo "No media player is running." >&2
  exit 1
fi
# SetPosition names the song, so a skip in the meantime is not moved by mistake.
track=$(gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player Metadata 2>/dev/null |
  sed -n "s/.*'mpris:trackid': <\(objectpath \)\{0,1\}'\([^']*\)'>.*/\2/p")
if [ -z "$track" ]; then
  echo "The player does not say which song plays." >&2
  exit 1
fi
gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Player.SetPosition "$track" "$(( TESSELLON_SEEK_TO * 1000000 ))" > /dev/null
