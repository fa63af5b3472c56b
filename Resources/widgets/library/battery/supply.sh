#!/bin/sh
# Whether UPower knows a battery; battery.sh runs on a schedule only while it does. The file
# "supply" is there while a battery is: battery.sh removes it to say the battery is gone.
mark="$TESSELLON_STORAGE/supply"
case $(gdbus call --system --dest org.freedesktop.UPower --object-path /org/freedesktop/UPower/devices/DisplayDevice \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.UPower.Device IsPresent 2>/dev/null) in
  *true*)
    [ -e "$mark" ] || : > "$mark"
    echo '{"present": true}' ;;
  *)
    rm -f "$mark"
    echo '{"present": false}' ;;
esac
