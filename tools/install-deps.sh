#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, and sets the machine up to run the shipped
# 32-bit Windows programs: Wine's 32-bit half (wine32:i386) runs through qemu-i386, registered
# with binfmt_misc, on a kernel that executes no 32-bit code itself.
# Does nothing that is done already; --force refreshes the package lists and installs again (CI
# starts from a bare machine). Run as root (or with sudo at hand).
# Says what is missing, and exits non-zero, where it cannot set something up.
set -euo pipefail

force=0
demo=0
[[ "${1:-}" == "--force" ]] && force=1
# --demo: only what `make demo` builds with (the command-line tool), nothing of the test set-up.
[[ "${1:-}" == "--demo" ]] && demo=1

if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
# Other sessions on the machine may hold dpkg's lock for a while.
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
say() { echo "install-deps: $*" >&2; }

packages=(
  cmake make g++ clang clang-format llvm-14 libclang-rt-14-dev pkg-config libgtest-dev googletest
  libbenchmark-dev nlohmann-json3-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 xvfb xdotool x11-utils imagemagick icoutils python3 file
  zip unzip dpkg-dev man-db groff-base lintian
  # the QEMU guest of the real-driver tests (tests/guest): its kernel is fetched by apt-get download
  qemu-system-x86 busybox-static cpio xz-utils
  # the 32-bit modem-line shim for wine32 (tools/wine/modemlines.c)
  gcc-i686-linux-gnu libc6-dev-i386-cross
  # the device server the RFC 2217 client is tested against (tests/net)
  ser2net
  # the command line's message catalogues (msgfmt, xgettext), the Russian locale its tests run in
  # and the C library's own messages in Russian
  gettext locales libc-l10n
  # the man page's translations, made from the English page through po/man's catalogues
  po4a
  # the scan as a monitoring system runs it (tests/monitor): its YAML template read by the tests
  python3-yaml
)
# The monitoring systems' own programs the tests start (tests/monitor): Zabbix's agent, Prometheus's
# node_exporter and promtool. Installed without their services running (below): the tests start
# each with a configuration of their own, on 127.0.0.1.
monitor_packages=(zabbix-agent prometheus-node-exporter prometheus)
monitor_services=(zabbix-agent prometheus-node-exporter prometheus)
i386_packages=(wine32:i386 libwine:i386)
# qemu 7.2 of bookworm takes over a minute for each 32-bit Wine start; the backport a third of a
# second.
backports_packages=(qemu-user)
qemu_min_major=10

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if [[ $demo -eq 1 ]]; then
  demo_packages=(cmake make g++ nlohmann-json3-dev gettext)
  missing=()
  for p in "${demo_packages[@]}"; do installed "$p" || missing+=("$p"); done
  if [[ ${#missing[@]} -gt 0 ]]; then
    say "installing ${missing[*]}"
    apt_get update
    apt_get install -y --no-install-recommends "${missing[@]}"
  fi
  exit 0
fi

# --- bookworm-backports, from the machine's own Debian source entry ------------------------------
sources=/etc/apt/sources.list.d/debian.sources
backports=/etc/apt/sources.list.d/debian-backports.sources
lists_changed=0
if [[ ! -f "$backports" ]]; then
  if [[ ! -f "$sources" ]]; then
    say "no $sources to take the Debian mirror from: add bookworm-backports by hand"
    exit 1
  fi
  # The first stanza whose suites include bookworm (not the security archive).
  entry=$(awk -v RS= '/(^|\n)Suites:[^\n]*bookworm( |\n|$)/ { print; exit }' "$sources")
  uris=$(sed -n 's/^URIs: *//p' <<<"$entry")
  signed=$(sed -n 's/^Signed-By: *//p' <<<"$entry")
  if [[ -z "$uris" ]]; then
    say "no bookworm entry in $sources: add bookworm-backports by hand"
    exit 1
  fi
  say "adding bookworm-backports from $uris"
  {
    echo "Types: deb"
    echo "URIs: $uris"
    echo "Suites: bookworm-backports"
    echo "Components: main"
    [[ -n "$signed" ]] && echo "Signed-By: $signed"
  } | $SUDO tee "$backports.tmp" >/dev/null
  $SUDO mv "$backports.tmp" "$backports"
  lists_changed=1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  say "enabling the i386 architecture"
  $SUDO dpkg --add-architecture i386
  lists_changed=1
fi

qemu_major() { dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | sed -n 's/^\([0-9]*:\)\{0,1\}\([0-9]*\)\..*/\2/p'; }

missing=()
for p in "${packages[@]}" "${i386_packages[@]}"; do installed "$p" || missing+=("$p"); done
monitor_missing=()
for p in "${monitor_packages[@]}"; do installed "$p" || monitor_missing+=("$p"); done
qemu_ok=0
[[ "$(qemu_major)" -ge $qemu_min_major ]] 2>/dev/null && qemu_ok=1

if ((force || lists_changed)) || [[ ${#missing[@]} -gt 0 || $qemu_ok -eq 0 ]]; then
  say "installing: ${missing[*]:-(refresh only)}"
  apt_get update
  apt_get install -y --no-install-recommends "${packages[@]}" "${i386_packages[@]}"
  apt_get install -y --no-install-recommends -t bookworm-backports "${backports_packages[@]}"
fi
if [[ "$(qemu_major)" -lt $qemu_min_major ]] 2>/dev/null || [[ -z "$(qemu_major)" ]]; then
  say "qemu-user ${qemu_min_major} or later is missing (bookworm-backports): the i686 tests cannot run"
  exit 1
fi

# --- the monitoring packages, their services never started ---------------------------------------
# A policy-rc.d that refuses every start keeps the packages' scripts from starting their daemons
# (Prometheus's server would listen on :9090, the agent on :10050); one the machine has already is
# left as it is.
if ((force)) || [[ ${#monitor_missing[@]} -gt 0 ]]; then
  say "installing ${monitor_missing[*]:-${monitor_packages[*]}} (their services kept off)"
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [[ ! -e "$policy" ]]; then
    printf '#!/bin/sh\n# install-deps: no service starts while the monitoring packages install\nexit 101\n' |
      $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
  fi
  status=0
  { apt_get update && apt_get install -y --no-install-recommends "${monitor_packages[@]}"; } || status=$?
  ((own_policy)) && $SUDO rm -f "$policy"
  ((status == 0)) || exit "$status"
fi
for service in "${monitor_services[@]}"; do
  if command -v systemctl >/dev/null && systemctl is-enabled --quiet "$service" 2>/dev/null; then
    say "disabling the $service service (the tests start their own)"
    $SUDO systemctl disable "$service" || say "the $service service could not be disabled"
    # Stopped where systemd runs (a container without it started nothing: policy-rc.d).
    if [[ -d /run/systemd/system ]]; then
      $SUDO systemctl stop "$service" || say "the $service service could not be stopped"
    fi
  fi
done

# --- the Russian locale ---------------------------------------------------------------------------
# The command line's tests run it in Russian (LANG=ru_RU.UTF-8); glibc finds no such locale until
# it is generated.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  say "generating the ru_RU.UTF-8 locale"
  if ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen || { say "locale-gen failed: the Russian command-line tests cannot run"; exit 1; }
fi

# --- ser2net's own service ----------------------------------------------------------------------
# Debian's package starts a service whose configuration offers /dev/ttyS0 (on many machines the
# console) on localhost:2000. The tests start ser2net themselves, each with a configuration of
# its own, so the service is stopped and kept off.
if command -v systemctl >/dev/null && systemctl is-enabled --quiet ser2net 2>/dev/null; then
  say "stopping and disabling the ser2net service (the tests start their own ser2net)"
  $SUDO systemctl disable --now ser2net || say "the ser2net service could not be disabled"
fi

# --- qemu-i386 for 32-bit ELF programs -----------------------------------------------------------
# Debian's qemu packages register no i386 interpreter on an amd64 host, so it is written here. F:
# the kernel opens the interpreter now and keeps that file, so it runs in any mount namespace.
# After an upgrade of qemu the entry still holds the old file, so it is made again whenever the
# installed file is another than the one registered (its inode, noted in /run, which like the
# entry lasts until the next boot).
binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386
stamp=/run/velbo-qemu-i386.inode
if [[ ! -x "$qemu" ]]; then
  say "no $qemu after installing qemu-user"
  exit 1
fi
if [[ ! -f "$binfmt/register" ]]; then
  $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" || {
    say "binfmt_misc cannot be mounted on $binfmt (a container without the right?): 32-bit programs cannot run"
    exit 1
  }
fi
entry="$binfmt/qemu-i386"
inode=$(stat -L -c %i "$qemu")
if [[ -f "$entry" ]] && { [[ "$(cat "$stamp" 2>/dev/null)" != "$inode" ]] || ((force)); }; then
  echo -1 | $SUDO tee "$entry" >/dev/null
fi
if [[ ! -f "$entry" ]]; then
  say "registering $qemu for i386 ELF programs"
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':qemu-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" | $SUDO tee "$binfmt/register" >/dev/null || {
    say "the kernel refused the qemu-i386 registration: 32-bit programs cannot run"
    exit 1
  }
  echo "$inode" | $SUDO tee "$stamp" >/dev/null
fi
if ! grep -qx enabled "$entry"; then
  say "$entry is disabled: 32-bit programs cannot run"
  exit 1
fi
