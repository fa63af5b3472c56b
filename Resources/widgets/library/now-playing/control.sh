#!/bin/sh
# Plays, pauses or skips on the player the widget shows. TESSELLON_CONTROL is one of
# play-pause, next or previous.
. ./mpris.sh
case $TESSELLON_CONTROL in
  play-pause) method=PlayPause ;;
  next) method=Next ;;
  previous) method=Previous ;;
  *) echo "Unknown control: $TESSELLON_CONTROL" >&2; exit 1 ;;
esac
name=$(pick_player)
if [ -z "$name" ]; then
  echo "No media player is running." >&2
  exit 1
fi
gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
  --method "org.mpris.MediaPlayer2.Player.$method" > /dev/null
