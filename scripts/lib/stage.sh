# What every script shares: its help, its stages, a usable TMPDIR, and an end to what it
# started when it ends or is interrupted.

# A script's opening comment is its help.
opening_comment() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
}
case "${1:-}" in
  -h | --help)
    opening_comment
    exit 0
    ;;
esac

# no_arguments "$@": a script that takes none says so of anything else, in one line.
no_arguments() {
  (($# == 0)) || { echo "usage: ${0##*/} (no arguments; ${0##*/} --help says what it does)" >&2; exit 2; }
}

# stage WHAT: one line on stderr for each stage of a script, so a long one is never silent.
stage() {
  echo "== ${0##*/}: $*" >&2
}

# Temporary files go to TMPDIR; one that cannot take them would fail later with another
# program's error (mktemp's, Chromium's), so it is said here.
tmp=${TMPDIR:-/tmp}
if ! [ -d "$tmp" ] || ! [ -w "$tmp" ] || ! [ -x "$tmp" ]; then
  echo "${0##*/}: TMPDIR=$tmp is not a folder this user can write to; set TMPDIR to one that is" >&2
  exit 2
fi
unset tmp

# A non-interactive shell starts background programs deaf to Ctrl-C, so an interrupted
# script ends them itself: the signals become exits, and every exit ends what it started,
# children and theirs (a build's compilers, a capture's encoder), waiting for them (five
# seconds, then SIGKILL) so that none outlives the script.
# descendants PID: its children and theirs, but for the subshell that asks.
descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null || true); do
    [ "$child" = "$BASHPID" ] && continue
    echo "$child"
    descendants "$child"
  done
}
end_children() {
  local all
  all=$(descendants $$)
  [ -n "$all" ] || return 0
  kill -TERM $all 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 $all 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL $all 2>/dev/null || true
}
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap end_children EXIT

# Progress lines start with the script's name (the fxhost commands set their own).
progress_who=${0##*/}

# quietly LOG WHAT COMMAND...: runs COMMAND with its output in LOG alone (a tool's own
# chatter is not the user's), and from its third second on says how far it is: on a
# terminal one line that updates, else a line every 10 s. The count is a build's own
# ("[12/40]", Ninja's) where it gives one, else the time so far. COMMAND's status.
quietly() {
  local log=$1 what=$2 pid status=0 start=$SECONDS last=-10 shown= line
  shift 2
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  # (Waited for in short sleeps rather than one wait, so that the script's signals are
  # taken at once and the line can move.)
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.25
    ((SECONDS - start >= 2)) || continue
    if [ -t 2 ] || ((SECONDS - last >= 10)); then
      line=$(progress_line "$log" $((SECONDS - start)))
      if [ -t 2 ]; then printf '\r\033[K%s: %s: %s' "$progress_who" "$what" "$line" >&2; else echo "$progress_who: $what: $line" >&2; fi
      last=$SECONDS shown=1
    fi
  done
  wait "$pid" || status=$?
  [ -n "$shown" ] && [ -t 2 ] && printf '\r\033[K' >&2
  return "$status"
}

# progress_line LOG SECONDS: "12 of 40 steps (30 %), 2.1 a second, 0:13 left", or "12 s so far".
progress_line() {
  local count
  count=$(tail -c 8192 "$1" 2>/dev/null | tr '\r' '\n' | sed -n 's/^\[\([0-9]*\)\/\([0-9]*\)\].*/\1 \2/p' | tail -n 1)
  if [ -z "$count" ] || ((${count% *} == 0)); then
    echo "$2 s so far"
    return
  fi
  awk -v done="${count% *}" -v total="${count#* }" -v s="$2" 'BEGIN {
    rate = done / (s > 0 ? s : 1); left = int((total - done) / rate + 0.5)
    printf "%d of %d steps (%d %%), %.1f a second, %d:%02d left\n", done, total, 100 * done / total, rate, left / 60, left % 60 }'
}

. "${BASH_SOURCE[0]%/*}/failed-step.sh"

# configure_and_build PRESET TARGET...: the build's own progress goes to stderr.
configure_and_build() {
  local preset=$1
  shift
  stage "configuring ($preset)"
  cmake --preset "$preset" >&2
  stage "building ${*:-everything} ($preset)"
  if (($#)); then
    cmake --build --preset "$preset" --target "$@" >&2
  else
    cmake --build --preset "$preset" >&2
  fi
}
