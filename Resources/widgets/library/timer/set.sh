#!/bin/sh
# Whether a countdown is set; left.sh runs on a schedule only while one is.
if [ -f "$TESSELLON_STORAGE/end" ]; then
  echo '{"set": true}'
else
  echo '{"set": false}'
fi
