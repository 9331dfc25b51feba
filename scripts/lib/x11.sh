# Helpers for running the programs under a virtual X server. Every wait is bounded.

# display_answers: a display that does not answer would leave the program without a window.
display_answers() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ] || [ -S "$WAYLAND_DISPLAY" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] && timeout 5 xdpyinfo >/dev/null 2>&1
}

# Starts Xvfb on a free display and exports DISPLAY; XVFB_PID is its process.
xvfb_start() {
  local size=${1:-1280x960x24} file
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$file" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  [ -s "$file" ] || { echo "Xvfb did not start" >&2; rm -f "$file"; return 1; }
  DISPLAY=":$(head -n 1 "$file")"
  export DISPLAY
  rm -f "$file"
  display_answers || { echo "Xvfb on $DISPLAY does not answer" >&2; xvfb_stop; return 1; }
}

xvfb_stop() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
  return 0
}

# wait_window NAME SECONDS: prints the id of the first window with that exact name.
wait_window() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# start_windowed NAME CMD...: starts CMD in the background (WINDOW_PID) and waits up to
# 10 s for its window named NAME. A program that ends without one while the display
# answers is started once more: on a loaded machine SDL's X11 driver now and then fails
# to connect to a server that answers everyone else, falls back to a driver with no
# screen, and the program then refuses to run unseen.
start_windowed() {
  local name=$1 attempt
  shift
  for attempt in 1 2; do
    "$@" &
    WINDOW_PID=$!
    for _ in $(seq 10); do
      wait_window "$name" 1 >/dev/null && return 0
      kill -0 "$WINDOW_PID" 2>/dev/null || break
    done
    kill -0 "$WINDOW_PID" 2>/dev/null && return 1
    wait "$WINDOW_PID"
    echo "start $attempt: the program ended without a window" >&2
    display_answers || return 1
  done
  return 1
}

# wait_exit PID SECONDS: sets EXIT_CODE to the program's exit code, or to 124 after
# killing a program that outlived the wait. Not in a subshell: only the parent can wait.
wait_exit() {
  EXIT_CODE=124
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      EXIT_CODE=0
      wait "$1" || EXIT_CODE=$?
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}

# pixel FILE X Y: the colour there as RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[hex:u.p{0,0}]' info: | cut -c1-6
}

# count_colour FILE GEOMETRY RRGGBB: how many pixels of that region have that colour.
count_colour() {
  convert "$1" -crop "$2" +repage -depth 8 -format %c histogram:info:- |
    awk -v c="#$3" 'toupper($0) ~ toupper(c) { gsub(":", "", $1); n += $1 } END { print n + 0 }'
}

# cpu_ticks PID: user plus system time the process has used, in clock ticks.
cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# check DESCRIPTION ACTUAL EXPECTED and check_at_least DESCRIPTION ACTUAL MINIMUM
# print one line each and count what failed in FAILURES.
FAILURES=0
check() {
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', want '$3'"; FAILURES=$((FAILURES + 1)); fi
}
check_at_least() {
  if [ "$2" -ge "$3" ]; then echo "ok: $1 ($2)"; else echo "FAIL: $1: got $2, want at least $3"; FAILURES=$((FAILURES + 1)); fi
}
