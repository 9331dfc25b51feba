# What scripts/run and scripts/live share about the program they are asked for.

# has_target PRESET TARGET: whether the configured build has that target (its own list says).
has_target() {
  cmake --build --preset "$1" --target help | grep -x "\.\.\. $2" >/dev/null
}

# display_answers: a display that does not answer would leave the program without a window.
display_answers() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ] || [ -S "$WAYLAND_DISPLAY" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] && timeout 5 xdpyinfo >/dev/null 2>&1
}
