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
# script ends them itself: the signals become exits, and every exit ends the children,
# waiting for them (five seconds, then SIGKILL) so that none outlives the script.
end_children() {
  pkill -TERM -P $$ 2>/dev/null || return 0
  for _ in $(seq 50); do
    pgrep -P $$ >/dev/null || return 0
    sleep 0.1
  done
  pkill -KILL -P $$ 2>/dev/null || true
}
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap end_children EXIT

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
