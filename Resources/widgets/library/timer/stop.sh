#!/bin/sh
rm -f "$TESSELLON_STORAGE/end"
