# A 32-bit Wine for the i686 build, on machines whose kernel cannot run 32-bit code:
# an i386 Debian root with Wine in it, whose programs run through qemu-user, registered
# for 32-bit x86 programs with binfmt_misc. Everything lives in a machine-wide cache
# outside the clone, made once and reused; the mounts are made for a run and undone after.
# Sourced by tests/wine/check.

I386_CACHE=${FX_CACHE:-/var/cache/fxhost}
I386_ROOT=$I386_CACHE/i386-root
I386_QEMU=$I386_CACHE/qemu-i386
I386_BINFMT=/proc/sys/fs/binfmt_misc
I386_MOUNTS=()

i386_say() { echo "== i686 Wine: $*" >&2; }

# The Debian mirror this machine's own apt sources name.
i386_mirror() {
  local uri
  uri=$(grep -h -E '^\s*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1 |
    awk '{ print $2 }')
  [ -n "$uri" ] || uri=$(grep -h -E '^\s*deb\s' /etc/apt/sources.list 2>/dev/null | grep -v security |
    head -n 1 | sed -E 's/^\s*deb\s+(\[[^]]*\]\s+)?//' | awk '{ print $1 }')
  echo "$uri"
}

# qemu-user from bookworm-backports: Debian 12's own is too slow to start Wine. Only
# its qemu-i386 binary (static) is taken, through apt state of our own in the cache,
# so nothing on the machine is upgraded.
i386_fetch_qemu() {
  [ -x "$I386_QEMU" ] && return 0
  local mirror apt work
  mirror=$(i386_mirror)
  [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources"; return 1; }
  i386_say "fetching qemu-i386 from bookworm-backports"
  apt=$I386_CACHE/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm-backports main" \
    >"$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  work=$(mktemp -d)
  if ! (cd "$work" && apt-get -qq "${options[@]}" update && apt-get -qq "${options[@]}" download qemu-user/bookworm-backports) >&2 ||
    ! dpkg-deb -x "$work"/qemu-user_*.deb "$work/x"; then
    rm -rf "$work"
    echo "could not fetch qemu-user from bookworm-backports"
    return 1
  fi
  cp "$work/x/usr/bin/qemu-i386" "$I386_QEMU.tmp" && mv "$I386_QEMU.tmp" "$I386_QEMU"
  rm -rf "$work"
}

# binfmt_misc sends every 32-bit x86 program to qemu-i386; F opens it now, so that it
# also serves programs inside the root. Checked and made only when missing.
i386_register() {
  if [ ! -e "$I386_BINFMT/register" ]; then
    mount -t binfmt_misc binfmt_misc "$I386_BINFMT" 2>/dev/null || { echo "binfmt_misc cannot be mounted here"; return 1; }
  fi
  if [ -e "$I386_BINFMT/fxhost-i386" ]; then
    grep -q "^interpreter $I386_QEMU\$" "$I386_BINFMT/fxhost-i386" && return 0
    echo -1 >"$I386_BINFMT/fxhost-i386"
  fi
  # ELF, 32-bit, little-endian, any OS ABI, an executable or shared object, for i386.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":fxhost-i386:M::$magic:$mask:$I386_QEMU:F" >"$I386_BINFMT/register" 2>/dev/null ||
    { echo "binfmt_misc refused the registration"; return 1; }
}

# The root is made under a temporary name and renamed once complete, so a set-up that
# was interrupted is made again rather than used.
i386_make_root() {
  [ -x "$I386_ROOT/usr/bin/wine" ] && return 0
  local mirror tmp=$I386_ROOT.tmp
  mirror=$(i386_mirror)
  umount "$tmp/proc" 2>/dev/null  # left mounted by a set-up that was interrupted
  rm -rf "$tmp"
  i386_say "making an i386 Debian 12 root (about 2 minutes)"
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >&2
  debootstrap --arch=i386 --variant=minbase bookworm "$tmp" "$mirror" >"$I386_CACHE/debootstrap.log" 2>&1 ||
    { echo "debootstrap failed: see $I386_CACHE/debootstrap.log"; return 1; }
  i386_say "installing 32-bit Wine in it (about 2 minutes)"
  mount -t proc proc "$tmp/proc"
  chroot "$tmp" /bin/sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends wine wine32 libx11-6 libxext6 libxrender1 libxrandr2 libxi6 libxcursor1 \
    libxinerama1 libxcomposite1 libxfixes3 libfreetype6 libfontconfig1 && apt-get clean' \
    >"$I386_CACHE/wine-install.log" 2>&1
  local status=$?
  umount "$tmp/proc"
  [ "$status" -eq 0 ] || { echo "installing Wine in the root failed: see $I386_CACHE/wine-install.log"; return 1; }
  mv "$tmp" "$I386_ROOT"
}

# i386_ready: everything in place, or the reason why it cannot be, on stdout.
# One set-up at a time: the test command starts one beside its builds, and the check that
# comes while it runs waits for it.
i386_ready() {
  [ "$(id -u)" -eq 0 ] || { echo "needs root for mount, binfmt_misc and chroot"; return 1; }
  mkdir -p "$I386_CACHE" || { echo "cannot make $I386_CACHE"; return 1; }
  (
    flock 9
    i386_fetch_qemu && i386_register && i386_make_root
  ) 9>"$I386_CACHE/lock"
}

# i386_mount BIN: the build's executables at /fx, the X server's sockets and /proc.
i386_mount() {
  mkdir -p "$I386_ROOT/fx" "$I386_ROOT/tmp/.X11-unix"
  mount --bind "$1" "$I386_ROOT/fx" && I386_MOUNTS+=("$I386_ROOT/fx")
  mount --bind /tmp/.X11-unix "$I386_ROOT/tmp/.X11-unix" && I386_MOUNTS+=("$I386_ROOT/tmp/.X11-unix")
  mount -t proc proc "$I386_ROOT/proc" && I386_MOUNTS+=("$I386_ROOT/proc")
  [ "${#I386_MOUNTS[@]}" -eq 3 ]
}

# Every process still running inside the root, ended by its id; then the mounts undone.
i386_finish() {
  local p t root
  root=$(readlink -f "$I386_ROOT")
  # A process whose first thread has ended (Wine's explorer at times) shows its root only in
  # its other threads: each thread is looked at.
  for p in /proc/[0-9]*; do
    for t in "$p" "$p"/task/*; do
      if [ "$(readlink "$t/root" 2>/dev/null)" == "$root" ]; then
        kill -9 "${p#/proc/}" 2>/dev/null
        break
      fi
    done
  done
  sleep 0.5
  local m
  for m in "${I386_MOUNTS[@]}"; do umount -l "$m" 2>/dev/null; done
  I386_MOUNTS=()
}

# i386_wine COMMAND ARGS...: a Wine command inside the root, with this run's display and prefix.
# Without the check's lock (descriptor 8): a Wine process left behind must not hold it.
i386_wine() {
  chroot "$I386_ROOT" /usr/bin/env HOME=/root DISPLAY="$DISPLAY" WINEPREFIX=/tmp/fxprefix \
    WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$@" 8>&-
}
