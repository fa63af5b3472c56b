#!/bin/sh
# The battery as UPower reports it (its combined display device), read over the system bus.
device=$(gdbus call --system --dest org.freedesktop.UPower --object-path /org/freedesktop/UPower/devices/DisplayDevice \
  --method org.freedesktop.DBus.Properties.GetAll org.freedesktop.UPower.Device 2>/dev/null)
power=$(gdbus call --system --dest org.freedesktop.UPower --object-path /org/freedesktop/UPower \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.UPower OnBattery 2>/dev/null)
case $device in
  *"'IsPresent': <true>"*) ;;
  # The battery is gone: supply.sh runs on the removal and stops this script's schedule.
  *) [ -n "$TESSELLON_STORAGE" ] && rm -f "$TESSELLON_STORAGE/supply" ;;
esac
printf '%s\n%s\n' "$device" "$power" | awk '
# The value of one property in gdbus text: numbers and booleans only.
function value(text, key,    at, rest) {
  at = index(text, "\047" key "\047: <")
  if (!at) return ""
  rest = substr(text, at + length(key) + 5)
  sub(/^(uint32|int64|uint64|int32|double|byte) /, "", rest)
  match(rest, /^[^>,]*/)
  return substr(rest, 1, RLENGTH)
}
function duration(s,    h, m) {
  h = int(s / 3600); m = int((s % 3600) / 60)
  if (h > 0) return sprintf("%dh %02dm", h, m)
  return sprintf("%d min", m)
}
NR == 1 { device = $0 }
NR == 2 { onBattery = ($0 ~ /<true>/) }
END {
  if (value(device, "IsPresent") != "true") {
    print "{\"present\": false, \"low\": false}"
    exit
  }
  percent = int(value(device, "Percentage") + 0.5)
  state = value(device, "State") + 0
  names[1] = "Charging"; names[2] = "On battery"; names[3] = "Empty"; names[4] = "Fully charged"
  names[5] = "Not charging"; names[6] = "On battery"
  status = (state in names) ? names[state] : "Unknown"
  charging = (state == 1)
  discharging = (state == 2 || state == 3 || state == 6)
  time = ""
  if (charging && value(device, "TimeToFull") + 0 > 0) time = duration(value(device, "TimeToFull")) " to full"
  if (discharging && value(device, "TimeToEmpty") + 0 > 0) time = duration(value(device, "TimeToEmpty")) " left"
  low = discharging && percent <= 20
  tint = low ? "red" : (percent <= 40 && !charging ? "orange" : "green")
  symbol = charging ? "bolt" : (percent >= 80 ? "battery.100" : (percent >= 45 ? "battery.50" : (percent >= 15 ? "battery.25" : "battery.0")))
  printf "{\"present\": true, \"percent\": %d, \"percent_text\": \"%d%%\", \"status\": \"%s\", \"charging\": %s, \"on_battery\": %s, \"time\": \"%s\", \"low\": %s, \"tint\": \"%s\", \"symbol\": \"%s\"}\n",
    percent, percent, status, (charging ? "true" : "false"), (onBattery || discharging ? "true" : "false"), time,
    (low ? "true" : "false"), tint, symbol
}'
