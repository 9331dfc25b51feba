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

# wait_for SECONDS CMD...: runs CMD until it succeeds, at most SECONDS; its last status.
# Checks wait for what they check with this, never for a fixed time, so that they hold
# on a machine busy with other work.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# screenshot FILE: the screen as the checks see it. A check may define its own (a crop).
screenshot() {
  import -window root "$1"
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

# cpu_ticks PID: user plus system time the process has used, in clock ticks; fails
# quietly once the process is gone. The fields are counted after the name, which may hold spaces.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  awk '{ print $12 + $13 }' <<<"${stat##*) }"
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

# pixels_are FILE 'X Y RRGGBB'...: a new screenshot in FILE, and whether every pixel listed
# has its colour (one look-up for them all).
pixels_are() {
  local file=$1 spec x y colour want=() got fx=""
  shift
  screenshot "$file" 2>/dev/null || return 1
  for spec; do
    read -r x y colour <<<"$spec"
    fx+="%[hex:u.p{$x,$y}] "
    want+=("$colour")
  done
  got=$(convert "$file" -depth 8 -format "$fx" info: 2>/dev/null |
    awk '{ for (i = 1; i <= NF; i++) printf "%s%s", (i > 1 ? " " : ""), substr($i, 1, 6) }')
  [ "$got" == "${want[*]}" ]
}

# see FILE SECONDS 'DESCRIPTION|X Y|RRGGBB'...: waits up to SECONDS for a screenshot (in FILE)
# with every listed pixel in its colour, then checks each on the last one taken, so that
# a failure says what was on the screen when the wait gave up.
see() {
  local file=$1 seconds=$2 item description xy colour specs=()
  shift 2
  for item; do
    IFS='|' read -r description xy colour <<<"$item"
    specs+=("$xy $colour")
  done
  wait_for "$seconds" pixels_are "$file" "${specs[@]}"
  for item; do
    IFS='|' read -r description xy colour <<<"$item"
    check "$description" "$(pixel "$file" $xy)" "$colour"
  done
}

# count_reaches FILE GEOMETRY RRGGBB OP N: a new screenshot in FILE, and whether the count of
# that colour in the region is OP (-eq, -ge, -le) N.
count_reaches() {
  screenshot "$1" 2>/dev/null && [ "$(count_colour "$1" "$2" "$3")" "$4" "$5" ]
}

# see_count DESCRIPTION FILE SECONDS GEOMETRY RRGGBB OP N: waits up to SECONDS for a screenshot
# whose region holds OP N pixels of the colour, then checks the last one.
see_count() {
  local description=$1 file=$2 seconds=$3 geometry=$4 colour=$5 op=$6 n=$7 got
  wait_for "$seconds" count_reaches "$file" "$geometry" "$colour" "$op" "$n"
  got=$(count_colour "$file" "$geometry" "$colour")
  if [ "$got" "$op" "$n" ]; then
    echo "ok: $description ($got)"
  else
    echo "FAIL: $description: got $got, want $op $n"
    FAILURES=$((FAILURES + 1))
  fi
}

# moving FIRST SECOND [GEOMETRY]: two screenshots in a row, and whether they differ (in the
# region): frames are being drawn.
moving() {
  local changed
  screenshot "$1" 2>/dev/null && screenshot "$2" 2>/dev/null || return 1
  changed=$(compare -metric AE ${3:+-crop "$3"} "$1" "$2" null: 2>&1)
  ((${changed%%.*} > 0))
}

# still FIRST SECOND [GEOMETRY]: two screenshots in a row (each takes several frames' time),
# and whether they are the same (in the region): no frames are being drawn.
still() {
  local changed
  screenshot "$1" 2>/dev/null && screenshot "$2" 2>/dev/null || return 1
  changed=$(compare -metric AE ${3:+-crop "$3"} "$1" "$2" null: 2>&1)
  [ "${changed%%.*}" == 0 ]
}

# idle PID [MOST]: whether the process used at most MOST (2) clock ticks of processor time
# over a second (IDLE_TICKS says how many): it waits without drawing.
idle() {
  local before
  before=$(cpu_ticks "$1") || return 1
  sleep 1
  IDLE_TICKS=$(($(cpu_ticks "$1") - before))
  ((IDLE_TICKS <= ${2:-2}))
}

# busy PID: whether the process used processor time over a second: it draws.
busy() {
  ! idle "$1"
}
