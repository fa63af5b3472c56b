#!/bin/sh
echo '[]' > "$TESSELLON_STORAGE/history.json"
