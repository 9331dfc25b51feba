# stage WHAT: one line on stderr for each stage of a script, so a long one is never silent.
stage() {
  echo "== ${0##*/}: $*" >&2
}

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
