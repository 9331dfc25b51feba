# What the fxhost commands share: where fxhost lives, failing in one line, help from a
# command's own opening comment, and the steps of a build. Each step takes what it needs as
# arguments and prints its result; none reads another's variables.
#
# FXHOST_HOME (set by the fxhost dispatcher): the clone, or <prefix>/share/fxhost.
. "$FXHOST_HOME/scripts/lib/stage.sh"
. "$FXHOST_HOME/scripts/lib/x11.sh"
progress_who="fxhost ${0##*/fxhost-}"
# Emscripten's build of a page runs Node with Debian's modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# fail STATUS MESSAGE: one line on stderr, and that exit status.
fail() {
  echo "fxhost: $2" >&2
  exit "$1"
}

# wants_help ARGS...: a command asked for --help prints its opening comment and exits 0.
wants_help() {
  local arg
  for arg; do
    case "$arg" in
      -h | --help)
        opening_comment
        exit 0
        ;;
    esac
  done
}

# in_clone: whether this fxhost is a clone of the tree (it installs what it needs, and new
# effects name it with HINTS) rather than an installation.
in_clone() {
  [ -x "$FXHOST_HOME/scripts/setup" ]
}

# install_missing native|web: in a clone, what that build needs (scripts/setup).
install_missing() {
  if in_clone; then
    stage "installing what is missing ($1)"
    "$FXHOST_HOME/scripts/setup" "$1"
  fi
}

# find_project: prints the project folder, the highest folder of the unbroken chain of
# CMakeLists.txt from here up, when one of them uses fxhost (calls fx_add_program or
# find_package(fxhost)): any other CMake project is not configured.
find_project() {
  local dir=$PWD project= uses=
  while :; do
    if [ -f "$dir/CMakeLists.txt" ]; then
      project=$dir
      grep -qiE '^[^#]*(fx_add_program|find_package *\( *fxhost)' "$dir/CMakeLists.txt" && uses=1
    elif [ -n "$project" ]; then
      break
    fi
    [ "$dir" = / ] && break
    dir=$(dirname "$dir")
  done
  [ -n "$project" ] || fail 2 "no CMakeLists.txt here or above; 'fxhost new NAME' makes an effect folder"
  [ -n "$uses" ] || fail 2 "$project is not an fxhost project (no CMakeLists.txt of it calls fx_add_program or find_package(fxhost)); 'fxhost new NAME' makes one"
  echo "$project"
}

# build_folder PROJECT: where its build goes, --build DIR (FXHOST_BUILD) or PROJECT/build.
build_folder() {
  echo "${FXHOST_BUILD:-$1/build}"
}

# fxhost_version: this fxhost's version (a clone's project(), an installation's version file).
fxhost_version() {
  sed -n 's/^project(fxhost VERSION \([0-9.]*\).*/\1/p' "$FXHOST_HOME/CMakeLists.txt" 2>/dev/null || true
  sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")/\1/p' "$FXHOST_HOME/cmake/fxhostConfigVersion.cmake" 2>/dev/null || true
}

# shared_part: prints the folder of the build that every effect folder shares (the platform
# layer, its back-ends, the tools' libraries, and the default configuration's host and live
# runner: what does not depend on the folder): an installation's own, prebuilt with it, or
# else built once per user and fxhost in ~/.cache/fxhost/VERSION/ and brought up to date
# here (a few milliseconds when it is). Nothing when it cannot be had: each folder then
# builds those parts itself.
shared_part() {
  local cache key installed=$FXHOST_HOME/../../lib/fxhost/shared
  if [ -f "$installed/fxhost-shared.cmake" ]; then
    (cd "$installed" && pwd)
    return
  fi
  key=$(printf '%s' "$FXHOST_HOME" | cksum | cut -d' ' -f1)
  cache=${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/fxhost/$(fxhost_version | head -n 1)/$key
  mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || return 0
  # One build of it at a time, whichever command and folder asks.
  if (
    flock 8
    if [ ! -f "$cache/build/fxhost-shared.cmake" ]; then
      stage "building what every effect folder shares, once (in $cache)"
      quietly "$cache/configure.log" "configuring the shared part" \
        cmake -S "$FXHOST_HOME/cmake/shared" -B "$cache/build" -DCMAKE_BUILD_TYPE=Release -G Ninja ||
        { tail -n 20 "$cache/configure.log" >&2; exit 1; }
    fi
    quietly "$cache/build.log" "building the shared part" cmake --build "$cache/build" --parallel "$(nproc)" ||
      { tail -n 40 "$cache/build.log" >&2; exit 1; }
  ) 8>"$cache/lock"; then
    echo "$cache/build"
  else
    stage "the shared part did not build (above); this folder builds its own"
  fi
}

# windows_arch KIND: the processor of a Windows build's kind (windows-x86_64-fit: x86_64).
windows_arch() {
  local arch=${1#windows-}
  echo "${arch%-fit}"
}

# configure PROJECT release|web|windows-ARCH[-fit]: configures the project's build and prints
# its folder (-fit: every program built with FIT, for a release). A project with presets of
# that name (this tree) uses them; any other is configured against this fxhost.
configure() {
  local project=$1 kind=$2 build
  build=$(build_folder "$project")
  [ "$kind" = release ] || build=$build/$kind
  if [ -f "$project/CMakePresets.json" ] && grep -q "\"name\": \"$kind\"" "$project/CMakePresets.json"; then
    stage "configuring (preset $kind)"
    local elsewhere=()
    [ -n "${FXHOST_BUILD:-}" ] && elsewhere=(-B "$build")
    (cd "$project" && logged "$build/fxhost-configure.log" "configuring the build" cmake --preset "$kind" "${elsewhere[@]}") ||
      exit
    echo "$build"
    return
  fi
  local args=(-S "$project" -B "$build" -DCMAKE_BUILD_TYPE=Release -Dfxhost_DIR="$FXHOST_HOME/cmake") shared=
  if [ "$kind" = release ] && command -v ninja >/dev/null; then
    shared=$(shared_part)
    args+=(-DFXHOST_SHARED="$shared")
  fi
  # Where the user chose no generator, Ninja when it is there: the live runner's rebuild
  # after a save then waits a few milliseconds for it, where Make needs a quarter second.
  if [ -z "${CMAKE_GENERATOR:-}" ] && [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    args+=(-G Ninja)
  fi
  case "$kind" in
    web) args+=(-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake) ;;
    windows-*-fit) args+=(-DCMAKE_TOOLCHAIN_FILE="$FXHOST_HOME/cmake/mingw-$(windows_arch "$kind").cmake" -DFX_FIT=ON) ;;
    windows-*) args+=(-DCMAKE_TOOLCHAIN_FILE="$FXHOST_HOME/cmake/mingw-$(windows_arch "$kind").cmake") ;;
  esac
  stage "configuring ($kind, in ${build#"$PWD"/})"
  logged "$build/fxhost-configure.log" "configuring the build" cmake "${args[@]}"
  echo "$build"
}

# build_targets BUILD TARGET...
build_targets() {
  local build=$1
  shift
  stage "building $*"
  logged "$build/fxhost-build.log" "the build" cmake --build "$build" --parallel "$(nproc)" --target "$@"
}

# logged LOG WHAT COMMAND...: runs a step of the build, its output kept in LOG (shown only
# when it fails), its progress said while it runs. When it fails, the last lines said are
# the first line of its reason and the log's path, and the command ends (exit 1): what would
# follow could only fail for the same reason.
logged() {
  local log=$1 what=$2 status=0
  shift 2
  quietly "$log" "$what" "$@" || status=$?
  ((status == 0)) && return 0
  grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 40 >&2
  echo "fxhost: $what failed: $(first_reason "$log")" >&2
  echo "fxhost: the whole output: $log" >&2
  exit 1
}

# first_reason LOG: the first line of a build's reason: CMake's error (with the place when it
# is the project's CMakeLists.txt), else the compiler's or linker's first error without its
# folders, else the last line.
first_reason() {
  awk '
    cmake && /[^ ]/ { sub(/^ +/, ""); print place $0; found = 1; exit }
    /^CMake Error: / { sub(/^CMake Error: /, ""); print; found = 1; exit }
    /^CMake Error at / {
      file = $4; sub(/.*\//, "", file); sub(/:$/, "", file)
      place = file ~ /^CMakeLists\.txt:/ ? file ": " : ""
      cmake = 1; next
    }
    /error:/ && !first { first = $0; sub(/^[^:]*\//, "", first) }
    /[^ ]/ { last = $0 }
    END { if (!found) print (first != "" ? first : last) }
  ' "$1"
}

# need_mingw COMMAND ARCH: fails, naming the package to install, unless MinGW-w64 builds for ARCH.
need_mingw() {
  command -v "$2-w64-mingw32-g++-posix" >/dev/null ||
    fail 2 "$1: the Windows build needs MinGW-w64 ($2-w64-mingw32-g++-posix): sudo apt install g++-mingw-w64-${2/_/-}"
}

# say_imports OBJDUMP EXE: the DLLs a Windows executable imports, once each; fails on one
# that is not Windows' own (what a program may import and still run from a zip anywhere).
say_imports() {
  local dlls dll own='^(kernel32|user32|gdi32|ddraw|winmm|msvcrt|advapi32|shell32|ole32|api-ms-win-[a-z0-9-]+)\.dll$'
  dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -uf)
  echo "imports: $(paste -sd' ' <<<"$dlls")"
  while read -r dll; do
    [[ ${dll,,} =~ $own ]] || fail 1 "$2 needs $dll, which Windows does not have"
  done <<<"$dlls"
}

# title_of BUILD PROGRAM: its window's title.
title_of() {
  awk -F'\t' -v p="$2" '$1 == p { print $3 }' "$1/fxhost-programs.txt"
}

# programs BUILD: the build's programs, one a line.
programs() {
  cut -f1 "$1/fxhost-programs.txt" 2>/dev/null
}

# is_program BUILD NAME: whether the build has a program of that name.
is_program() {
  programs "$1" | grep -qxF -- "$2"
}

# pick_program BUILD [NAME]: prints NAME, or the folder's only program, or the program
# whose folder we are in.
pick_program() {
  local build=$1 name=${2:-} list=$1/fxhost-programs.txt all program
  all=$(programs "$build" | paste -sd, - | sed 's/,/, /g')
  [ -s "$list" ] || fail 2 "this project has no program: its CMakeLists.txt calls no fx_add_program"
  if [ -n "$name" ]; then
    is_program "$build" "$name" || fail 2 "no program $name here ($all)"
    echo "$name"
    return
  fi
  program=$(awk -F'\t' -v here="$PWD/" 'index(here, $2 "/") == 1 { print $1 }' "$list")
  [ "$(wc -l <"$list")" -eq 1 ] && program=$(cut -f1 "$list")
  [ -n "$program" ] && [ "$(echo "$program" | wc -l)" -eq 1 ] || fail 2 "several programs here ($all): name one"
  echo "$program"
}

# has_tools BUILD: whether the build makes the capture, soak and live tools.
has_tools() {
  grep -q '^FX_TOOLS:BOOL=ON' "$1/CMakeCache.txt"
}

# A command's stages say its name: "== fxhost live: building ...".
stage() {
  echo "== fxhost ${0##*/fxhost-}: $*" >&2
}
