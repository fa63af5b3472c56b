# Sourced by the measuring scripts: start_xvfb starts a private 1920x1080 Xvfb and sets `display`
# (its number) and `server` (its pid); end_xvfb ends it.
# Many servers may start on this machine at once: take a random number and make sure the server
# on it is ours (its lock file names it).
start_xvfb() {
  local attempt
  for attempt in $(seq 1 20); do
    display=$((200 + RANDOM % 700))
    Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 1 100); do
      if [ "$(tr -d ' \n' < "/tmp/.X$display-lock" 2>/dev/null)" = "$server" ] && [ -S "/tmp/.X11-unix/X$display" ]; then
        return 0
      fi
      kill -0 "$server" 2>/dev/null || break
      sleep 0.05
    done
    end_xvfb
  done
  echo "no Xvfb could be started" >&2
  return 1
}

# SIGTERM, and waited for: a server killed outright leaves its /tmp/.X*-lock behind, which fails
# the next run that draws the same number.
end_xvfb() {
  [ -n "${server:-}" ] || return 0
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
