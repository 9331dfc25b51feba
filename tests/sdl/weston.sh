# Weston for the Wayland checks, sourced after scripts/lib/x11.sh. A runtime folder of
# its own (Wayland sockets live there), a socket named after the check, bounded waits.

# weston_start BACKEND: starts weston on that back-end (x11: a 1280 x 960 window in the
# virtual X server, with a seat; headless: no output and no seat) and exports
# WAYLAND_DISPLAY once its socket is there. WESTON_PID is its process.
weston_start() {
  XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  local socket=fx-$$ size=()
  [ "$1" = x11 ] && size=(--width=1280 --height=960)
  weston --backend="$1-backend.so" --shell=kiosk-shell.so --use-pixman --socket="$socket" "${size[@]}" \
    >"$XDG_RUNTIME_DIR/weston.log" 2>&1 &
  WESTON_PID=$!
  socket_there() { [ -S "$XDG_RUNTIME_DIR/$socket" ]; }
  if ! wait_for 30 socket_there; then
    echo "weston ($1) did not start:" >&2
    cat "$XDG_RUNTIME_DIR/weston.log" >&2
    return 1
  fi
  export WAYLAND_DISPLAY=$socket
}

weston_stop() {
  [ -n "${WESTON_PID:-}" ] && kill "$WESTON_PID" 2>/dev/null && wait "$WESTON_PID" 2>/dev/null
  WESTON_PID=
  [ -n "${XDG_RUNTIME_DIR:-}" ] && rm -rf "$XDG_RUNTIME_DIR"
  return 0
}

# weston_window SECONDS: prints the id of weston's X11 window (its class names it).
weston_window() {
  window() { xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n 1 | grep .; }
  wait_for "$1" window
}
