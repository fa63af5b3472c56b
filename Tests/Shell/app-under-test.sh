# SPDX-License-Identifier: MIT
# Sourced by the scripts that start the real application: they set program, work, settings and
# app, and define fail.

# A program the test needs and that is not installed fails the test by its name (scripts/install-deps
# installs every one of them).
needs() {
  local needed
  for needed in "$@"; do
    command -v "$needed" >/dev/null || { echo "FAIL: needs $needed, which is not installed (scripts/install-deps installs it)"; exit 1; }
  done
}
# Runs the sourcing script again on an X server (screen geometry $1) and a session bus of its own,
# with the other arguments and --inside last: the island never shows in another test's pictures.
again_on_own_desktop() {
  local screen=$1
  shift
  exec "$(dirname "$0")/../Support/with-xvfb" -s "-screen 0 $screen" dbus-run-session -- "$0" "$@" --inside
}

# A private home, data, settings and runtime folder under $1 for the application under test: sets
# settings and database, and writes settings that skip the welcome window.
private_home() {
  export HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/runtime"
  unset ENV BASH_ENV QT_LOGGING_RULES QT_LOGGING_CONF
  XDG_DATA_DIRS=$("$(dirname "$0")/../Support/private-data-dirs" "$1/data-dirs") || exit 1
  export XDG_DATA_DIRS
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/tessellon" && chmod 700 "$XDG_RUNTIME_DIR"
  settings="$XDG_CONFIG_HOME/tessellon/settings.json"
  echo '{"onboarded": true}' > "$settings"
  database="$XDG_DATA_HOME/Tessellon/tessellon.sqlite"
  export QT_QPA_PLATFORM=xcb
}

# Whether the application holds its bus name.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:sh.tessellon.app 2>/dev/null | grep -q true
}
# One setting's value as JSON, or nothing when absent.
setting() {
  python3 -c 'import json, sys
try:
    value = json.load(open(sys.argv[1])).get(sys.argv[2])
except ValueError:
    value = None  # written meanwhile
if value is not None: print(json.dumps(value))' "$settings" "$1"
}
# Starts the application in the background; returns once it holds its bus name.
launch() {
  "$program" --background >"$work/app.log" 2>&1 &
  app=$!
  for _ in $(seq 1000); do owned && break; kill -0 "$app" 2>/dev/null || fail "the application ended at launch"; sleep 0.02; done
  owned || fail "the application did not claim sh.tessellon.app"
}
# SIGTERM, then the time until the process has ended in elapsed_ms; a quit that is not clean
# fails (the argument says when it came).
terminate() {
  local begun ended status
  begun=$(date +%s%N)
  kill -TERM "$app"
  wait "$app"
  status=$?
  ended=$(date +%s%N)
  app=
  [ "$status" -eq 0 ] || fail "SIGTERM ended the application with $status${1:+ ($1)}"
  elapsed_ms=$(( (ended - begun) / 1000000 ))
}
