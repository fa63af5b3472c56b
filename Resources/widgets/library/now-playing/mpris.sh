# Shared by the scripts of this widget: finds the MPRIS player to show and control.

# Prints the bus names of the players, one a line.
list_players() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames 2>/dev/null | tr ',' '\n' | sed -n "s/.*'\(org\.mpris\.MediaPlayer2\.[^']*\)'.*/\1/p"
}

# Prints the bus name of the player that plays, else of one that is paused, else of the first.
pick_player() {
  first=""
  paused=""
  for name in $(list_players); do
    [ -n "$first" ] || first=$name
    status=$(gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
      --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus 2>/dev/null)
    case $status in
      *Playing*) echo "$name"; return 0 ;;
      *Paused*) [ -n "$paused" ] || paused=$name ;;
    esac
  done
  if [ -n "$paused" ]; then echo "$paused"; else echo "$first"; fi
}
