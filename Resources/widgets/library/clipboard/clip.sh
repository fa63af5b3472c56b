#!/bin/sh
# Keeps the last texts copied, newest first, in the storage folder (at most 12, each cut at 4000
# bytes). Reads the clipboard with wl-paste on Wayland, else xclip or xsel.
umask 077
history="$TESSELLON_STORAGE/history.json"
# Password managers mark what they copy as secret (KeePassXC, KDE); such texts are never kept.
# The mark is looked for before and after the text is read: another copy may come in between.
hint=x-kde-passwordManagerHint
if [ -n "$WAYLAND_DISPLAY" ] && command -v wl-paste > /dev/null; then
  secret() { wl-paste --list-types 2>/dev/null | grep -qx "$hint" && [ "$(wl-paste --type "$hint" 2>/dev/null)" = secret ]; }
  read_text() { wl-paste --no-newline --type text 2>/dev/null | head -c 4000; }
elif command -v xclip > /dev/null; then
  secret() {
    xclip -out -selection clipboard -target TARGETS 2>/dev/null | grep -qx "$hint" &&
      [ "$(xclip -out -selection clipboard -target "$hint" 2>/dev/null)" = secret ]
  }
  read_text() { xclip -out -selection clipboard 2>/dev/null | head -c 4000; }
else
  secret() { false; }
  read_text() { xsel --clipboard --output 2>/dev/null | head -c 4000; }
fi
text=""
if ! secret; then
  text=$(read_text)
  secret && text=""
fi
[ -f "$history" ] || echo '[]' > "$history"
fresh=""
# Blank copies and copies of what is already newest change nothing.
if [ -n "$(printf '%s' "$text" | tr -d ' \t\n')" ] && [ "$(jq -r '.[0].text // ""' "$history")" != "$text" ]; then
  count=$(( $(cat "$TESSELLON_STORAGE/count" 2>/dev/null || echo 0) + 1 ))
  echo "$count" > "$TESSELLON_STORAGE/count"
  jq --arg text "$text" '[{text: $text}] + map(select(.text != $text)) | .[:12]' "$history" > "$history.new" &&
    mv "$history.new" "$history"
  fresh=$count
fi
# The rows shown carry the number that copies them again.
jq -c --arg fresh "$fresh" '["one", "two", "three", "four", "five", "six", "seven", "eight"] as $numbers | {
  items: [to_entries[] | .key as $i | .value | . + {short: (.text | gsub("\\s+"; " ") | ltrimstr(" ") | if length > 80 then .[:79] + "…" else . end),
                  lines: (.text | split("\n") | length),
                  symbol: (if $i < 8 then "number.circle." + $numbers[$i] else "doc.on.doc" end)}],
  count: length,
  fresh: $fresh
}' "$history"
