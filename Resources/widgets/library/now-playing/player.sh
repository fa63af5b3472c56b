#!/bin/sh
# What the media player plays, over MPRIS on the session bus: the first player that plays, else
# the first paused one, else the first one found.
. ./mpris.sh
name=$(pick_player)
if [ -z "$name" ]; then
  echo '{"present": false, "playing": false}'
  exit 0
fi
{
  gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.GetAll org.mpris.MediaPlayer2.Player
  echo
  gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity
  echo
  gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 DesktopEntry
} 2>/dev/null | awk -v bus="$name" '
function esc(s) {
  gsub(/\\/, "\\\\\\\\", s); gsub(/"/, "\\\"", s); gsub(/\n/, "\\n", s); gsub(/\r/, "\\r", s); gsub(/\t/, "\\t", s)
  return s
}
# The string value of a property in gdbus text (the first one of a list of strings).
function string(text, key,    at, rest, quote, out, i, c, n) {
  at = index(text, "\047" key "\047: <")
  if (!at) return ""
  rest = substr(text, at + length(key) + 5)
  sub(/^\[/, "", rest)
  sub(/^objectpath /, "", rest)
  quote = substr(rest, 1, 1)
  if (quote != "\047" && quote != "\"") return ""
  out = ""
  for (i = 2; i <= length(rest); i++) {
    c = substr(rest, i, 1)
    if (c == "\\") {
      n = substr(rest, ++i, 1)
      out = out (n == "n" ? "\n" : (n == "t" ? "\t" : n))
      continue
    }
    if (c == quote) break
    out = out c
  }
  return out
}
function number(text, key,    at, rest) {
  at = index(text, "\047" key "\047: <")
  if (!at) return 0
  rest = substr(text, at + length(key) + 5)
  sub(/^(uint64|int64|uint32|int32|double) /, "", rest)
  match(rest, /^-?[0-9.]+/)
  return RLENGTH > 0 ? substr(rest, 1, RLENGTH) + 0 : 0
}
# A file address of cover art becomes a plain path, its %XX escapes decoded.
function art(url,    out, i, c, hex) {
  if (url !~ /^file:\/\//) return url
  url = substr(url, 8)
  hex = "0123456789abcdef"
  out = ""
  for (i = 1; i <= length(url); i++) {
    c = substr(url, i, 1)
    if (c == "%" && i + 2 <= length(url)) {
      out = out sprintf("%c", (index(hex, tolower(substr(url, i + 1, 1))) - 1) * 16 + index(hex, tolower(substr(url, i + 2, 1))) - 1)
      i += 2
    } else out = out c
  }
  return out
}
function clock(s) {
  s = int(s)
  if (s >= 3600) return sprintf("%d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60)
  return sprintf("%d:%02d", s / 60, s % 60)
}
{ all = all $0 "\n" }
END {
  split(all, part, "\n\n")
  player = part[1]
  identity = part[2]
  sub(/^\(<\047?/, "", identity); sub(/\047?>,\)[ \t\n]*$/, "", identity)
  if (identity == "") { identity = bus; sub(/^org\.mpris\.MediaPlayer2\./, "", identity); sub(/\..*/, "", identity) }
  # Without cover art the icon of the player stands in.
  desktop = part[3]
  sub(/^\(<\047?/, "", desktop); sub(/\047?>,\)[ \t\n]*$/, "", desktop)
  cover = art(string(player, "mpris:artUrl"))
  if (cover == "" && desktop ~ /^[A-Za-z0-9._-]+$/) cover = "app:" desktop
  status = string(player, "PlaybackStatus")
  length_s = number(player, "mpris:length") / 1000000
  position = number(player, "Position") / 1000000
  if (position > length_s) position = length_s
  printf "{\"present\": true, \"playing\": %s, \"status\": \"%s\", \"title\": \"%s\", \"artist\": \"%s\", \"album\": \"%s\", \"art\": \"%s\", \"player\": \"%s\", \"length\": %d, \"position\": %d, \"length_text\": \"%s\"}\n",
    (status == "Playing" ? "true" : "false"), esc(status), esc(string(player, "xesam:title")), esc(string(player, "xesam:artist")),
    esc(string(player, "xesam:album")), esc(cover), esc(identity), length_s, position, clock(length_s)
}'
