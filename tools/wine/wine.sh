#!/usr/bin/env bash
# The Wine side of the Windows tests, in one place: the Wine prefix, the modem-line shim, and the
# virtual registers linked as COM ports. CTest runs the Windows programs through it
# (CMAKE_CROSSCOMPILING_EMULATOR) and starts and stops the registers with it (test fixtures).
#
#   wine.sh DIR init [i686]           make the prefix and build the shim (once), start the
#                                     prefix's wineserver and let Wine's device manager settle;
#                                     with i686, first make sure 32-bit Wine programs can run
#   wine.sh DIR check-i686            exit 0 when 32-bit Wine programs can run here, else say why
#   wine.sh DIR run EXE ARGS...       run a Windows program (32- or 64-bit); its exit code, or
#                                     124 when WINE_RUN_TIMEOUT [300] seconds ran out
#   wine.sh DIR test EXE ARGS...      as run, for a program that says something whenever it fails
#                                     (the test programs, the probe, velbo7t-check.exe): when Wine
#                                     ends it at its very start, with an error and not a byte of
#                                     output, or it does not end in time (then with what Wine's
#                                     processes waited for), this is said and the program run
#                                     once more: the one retry of a Wine run
#   wine.sh DIR stop                  end the prefix's wineserver and every Wine process in it
#   wine.sh DIR processes             list the prefix's processes (state, wait channel, age): what
#                                     a run that did not end was waiting for
#   wine.sh DIR register N SIM LOG [OPTIONS...]
#                                     start the virtual register SIM OPTIONS on a pseudo-terminal
#                                     linked as COMN, logging each request to LOG, and return once
#                                     the link is there. OPTIONS "none": leave COMN without device;
#                                     "directory" or "plain-file": link COMN to one, no port at all
#   wine.sh DIR unregister N          stop the register on COMN and remove the link
#   wine.sh DIR winpath PATH          the Windows name (Z:\...) of an absolute Unix path
#
# DIR holds everything: DIR/prefix (WINEPREFIX), DIR/shim, DIR/registers. One DIR per build tree,
# so that the trees' tests may run at the same time.
#
# Why it is built this way:
#   - One win64 prefix serves both builds. Its 64-bit half runs natively; the i686 programs run
#     under WoW64 through Debian's wine32:i386, whose 32-bit code the kernel hands to qemu-i386
#     (binfmt_misc, see tools/install-deps.sh). The prefix's services stay 64-bit and native, so
#     only the program under test is emulated.
#   - A pty has no modem lines: Wine's EscapeCommFunction(CLRDTR), GetCommModemStatus and the
#     DTR/RTS readback of GetCommState need TIOCMGET/TIOCMSET, which fail on a pty with ENOTTY.
#     modemlines.c, preloaded, answers them. It is built for both word sizes and preloaded by a
#     path holding $LIB, which each process's loader expands to its own library folder, so the
#     64-bit and the 32-bit Wine processes each load their own build.
#   - A hand-made link dosdevices/comN -> /dev/pts/M is enough; no registry value is needed.
#     Wine's device manager rewrites links only for the ports it detects itself (/dev/ttyS0 ->
#     com1), and only when it starts: init starts it once and keeps the wineserver up (-p), so
#     the links made afterwards stay.
#   - Wine does not enforce the exclusive (share mode 0) open of a pty behind COMn.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[[ $# -ge 2 ]] || {
  sed -n '2,/^set /s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
  exit 2
}
dir=$(realpath -m "$1")  # Wine wants an absolute WINEPREFIX
command=$2
shift 2

export WINEPREFIX="$dir/prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
shim_dir="$dir/shim"
# Literally $LIB: the loader puts in lib/x86_64-linux-gnu or lib/i386-linux-gnu.
# shellcheck disable=SC2016
shim_preload="$shim_dir/\$LIB/libmodemlines.so"
registers="$dir/registers"

say() { echo "wine.sh: $*" >&2; }

# build_shim ARCH-DIR COMPILER: the shim for one word size, when missing or older than its source.
build_shim() {
  local out="$shim_dir/lib/$1/libmodemlines.so" cc=$2 src="$here/modemlines.c"
  [[ -f "$out" && ! "$src" -nt "$out" ]] && return 0
  if ! command -v "$cc" >/dev/null; then
    say "no $cc to build the $1 modem-line shim (tools/install-deps.sh installs it)"
    return 1
  fi
  mkdir -p "$(dirname "$out")" &&
    "$cc" -shared -fPIC -O2 -Wall -Wextra -Werror -o "$out.tmp" "$src" -ldl &&
    mv -f "$out.tmp" "$out" || {
    say "cannot build $out"
    return 1
  }
}

# The lock of locked_init is fd 9: the server and the services it starts outlive init, and must not
# hold the lock open, or the next caller that finds the prefix not ready waits for them for ever.
init() {
  mkdir -p "$dir" || return 1
  build_shim x86_64-linux-gnu cc || return 1
  build_shim i386-linux-gnu i686-linux-gnu-gcc || return 1
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    say "creating the Wine prefix $WINEPREFIX"
    "$WINE64" wineboot -i >"$dir/wineboot.log" 2>&1 9>&- || {
      say "wineboot failed, see $dir/wineboot.log"
      return 1
    }
    "$WINESERVER" -w
  fi
  # A server already up for this prefix makes this one exit at once.
  "$WINESERVER" -p >/dev/null 2>&1 9>&-
  # The first program brings up services and the device manager, which makes its COM links now,
  # before any register is linked.
  "$WINE64" cmd /c exit >/dev/null 2>&1 9>&-
  return 0
}

# Under a lock: tests started side by side must not make the prefix twice.
locked_init() {
  mkdir -p "$dir" || return 1
  (
    flock 9 || exit 1
    [[ -f "$dir/ready" && -f "$WINEPREFIX/system.reg" ]] && exit 0
    init && touch "$dir/ready"
  ) 9>"$dir/lock"
}

run() {
  [[ -f "$dir/ready" ]] || locked_init || return 1
  # exec: a signal to this process reaches the program (timeout passes it on to Wine, which
  # turns SIGINT into the console's Ctrl+C).
  LD_PRELOAD="$shim_preload${LD_PRELOAD:+:$LD_PRELOAD}" \
    exec timeout --kill-after=10 "${WINE_RUN_TIMEOUT:-300}" "$WINE64" "$@"
}

# Wine has been seen, about once in a few hundred starts, to end a program within milliseconds
# with an error exit and not a byte of output, before its first line. A program run through this
# always says something when it fails (a test program prints its first line at once), so such an
# end is Wine's start failing, not the program. Emulated 32-bit Wine has been seen, rarely, never
# to start a program at all, which the time-out ends. Either is told and the program run once
# more, never more than that.
run_test() {
  local out err rc try start ms
  [[ -f "$dir/ready" ]] || locked_init || return 1
  out=$(mktemp "$dir/output.XXXXXX") && err=$(mktemp "$dir/errors.XXXXXX") || return 1
  for try in 1 2; do
    start=$(date +%s%N)
    # Each stream through tee: it reaches the caller as it comes, kept apart, and this script can
    # tell if there was any.
    {
      LD_PRELOAD="$shim_preload${LD_PRELOAD:+:$LD_PRELOAD}" \
        timeout --kill-after=10 "${WINE_RUN_TIMEOUT:-300}" "$WINE64" "$@" | tee "$out"
      rc=${PIPESTATUS[0]}
    } 2> >(tee "$err" >&2)
    wait "$!" # until the stderr tee has written all it got
    ms=$((($(date +%s%N) - start) / 1000000))
    [[ $try -eq 1 ]] || break
    if [[ $rc -ne 0 && ! -s "$out" && ! -s "$err" && $ms -lt 2000 ]]; then
      say "Wine ended $1 at its start (exit $rc, no output, $ms ms); running it once more"
    elif [[ $rc -eq 124 ]]; then
      say "$1 did not end within ${WINE_RUN_TIMEOUT:-300} s; Wine's processes then:"
      processes >&2
      say "running it once more"
    else
      break
    fi
  done
  rm -f "$out" "$err"
  return "$rc"
}

stop() {
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  rm -f "$dir/ready"
  return 0
}

processes() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    ps -o pid=,stat=,wchan:24=,etime=,args= -p "${p#/proc/}"
  done
  return 0
}

# Is PID a live process? (A zombie counts as ended: the process that reaps it is not ours.)
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
  [[ -n "$state" && "$state" != Z ]]
}

# Is PID the register that links COMN, and not yet ended? (A reused pid is someone else's.)
is_register() {
  alive "$1" && tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | grep -qxF -- "$2"
}

unregister() {
  local n=$1 pidfile="$registers/com$1.pid" link="$WINEPREFIX/dosdevices/com$1" pid i
  if [[ -f "$pidfile" ]]; then
    pid=$(<"$pidfile")
    if is_register "$pid" "$link"; then
      kill "$pid" 2>/dev/null
      for ((i = 0; i < 40; i++)); do
        is_register "$pid" "$link" || break
        sleep 0.05
      done
      is_register "$pid" "$link" && kill -9 "$pid" 2>/dev/null
    fi
    rm -f "$pidfile"
  fi
  rm -f "$link"
  return 0
}

register() {
  local n=$1 sim=$2 log=$3
  shift 3
  local link="$WINEPREFIX/dosdevices/com$n" out="$registers/com$n.out" pid i
  [[ -f "$dir/ready" ]] || locked_init || return 1
  unregister "$n"
  mkdir -p "$registers" "$WINEPREFIX/dosdevices"
  rm -f "$log"
  case "${1:-}" in
    none) return 0 ;;
    directory)
      mkdir -p "$registers/com$n.directory" && ln -sfn "$registers/com$n.directory" "$link"
      return
      ;;
    plain-file)
      : >"$registers/com$n.file" && ln -sfn "$registers/com$n.file" "$link"
      return
      ;;
  esac
  if [[ ! -x "$sim" ]]; then
    say "no velbo7t-sim at $sim (build the Linux tree: cmake --preset linux && cmake --build --preset linux)"
    return 1
  fi
  # No tie to the caller's output: CTest waits for the setup test alone, not for the register.
  "$sim" "$@" --log "$log" --link "$link" </dev/null >"$out" 2>&1 &
  pid=$!
  echo "$pid" >"$registers/com$n.pid"
  for ((i = 0; i < 200; i++)); do
    [[ -L "$link" && -e "$link" ]] && return 0
    # Not is_register: until its exec the child is still a copy of this shell.
    alive "$pid" || break
    sleep 0.05
  done
  say "the register on COM$n did not come up ($sim $*):"
  sed 's/^/  /' "$out" >&2
  unregister "$n"
  return 1
}

# 32-bit Wine needs wine32:i386, and qemu-i386 registered for i386 programs on a kernel that
# runs no 32-bit code itself.
can_run_i686() {
  local why=
  if [[ ! -x /usr/lib/wine/wine ]]; then
    why="no wine32 (/usr/lib/wine/wine)"
  elif ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    why="the 32-bit /usr/lib/wine/wine does not start"
    [[ -f /proc/sys/fs/binfmt_misc/qemu-i386 ]] || why="$why: no qemu-i386 entry in binfmt_misc"
  fi
  [[ -z "$why" ]] && return 0
  say "$why; the i686 programs cannot run (tools/install-deps.sh sets that up)"
  return 1
}

case "$command" in
  init)
    if [[ "${1:-}" == i686 ]]; then can_run_i686 || exit 1; fi
    locked_init
    ;;
  check-i686) can_run_i686 ;;
  run) run "$@" ;;
  test) run_test "$@" ;;
  stop) stop ;;
  processes) processes ;;
  register) register "$@" ;;
  unregister) unregister "$@" ;;
  winpath) printf 'Z:%s\n' "${1//\//\\}" ;;
  *)
    say "unknown command $command"
    exit 2
    ;;
esac
