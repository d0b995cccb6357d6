# shellcheck shell=bash
# Wine harness for the Windows build: runs our .exe files under wine64 with a virtual register on
# a COM port. Source it from bash:  . tools/wine/env.sh
#
# Environment (each may be set before sourcing; the default is in brackets):
#   WINEPREFIX        the Wine prefix [$REPO/build/wine/prefix]
#   WINEDEBUG         [-all]; e.g. WINEDEBUG=+comm to see Wine's serial calls
#   WINEDLLOVERRIDES  [mscoree,mshtml=] so that no Mono or Gecko installer is offered
#   VELBO_WINE_BUILD  where the modem-line shim is built [$REPO/build/wine]
#   VELBO_SIM         the Linux velbo7t-sim [first found of $REPO/build/wine/linux/sim/velbo7t-sim,
#                     $REPO/build/linux/sim/velbo7t-sim]
#   WINE_RUN_TIMEOUT  seconds after which wine_run gives up on a program [300]
#
# Functions:
#   wine_prefix_init      makes the prefix once (wineboot -i), then starts a persistent wineserver
#                         and lets Wine's device manager finish its start-up scan. Idempotent.
#   wine_run EXE ARGS...  runs EXE under wine64 with the modem-line shim preloaded; returns the
#                         program's exit code (124 when WINE_RUN_TIMEOUT ran out).
#   sim_start N ARGS...   starts velbo7t-sim ARGS... --link $WINEPREFIX/dosdevices/comN, so the
#                         register is COMN for Windows programs; waits for the link. The pid is in
#                         VELBO_SIM_PID_N, the pty slave path in VELBO_SIM_PTY_N, the sim's output
#                         in $VELBO_WINE_BUILD/sim-comN.out.
#   sim_stop [N]          stops the sim on COMN, or every sim this shell started; removes links.
#   pty_hold N            a bare pty linked as COMN with nobody answering (a silent line); stop it
#                         with sim_stop like a sim.
#   wine_stop             stops the wineserver of this prefix (and every Wine process in it).
#   wine_path PATH        the Windows name of an absolute Unix path (Z:\...), for programs' args.
#
# Why it is built this way:
#   - A pty has no modem lines: Wine's EscapeCommFunction(CLRDTR), GetCommModemStatus and the
#     DTR/RTS readback of GetCommState need TIOCMGET/TIOCMSET, which fail on a pty with ENOTTY
#     (EscapeCommFunction then fails with ERROR_NOT_SUPPORTED). modemlines.c, preloaded, answers
#     them from a per-descriptor record instead.
#   - A hand-made link dosdevices/comN -> /dev/pts/M is enough; no registry value is needed.
#     Wine's device manager rewrites links only for the ports it detects itself (here
#     /dev/ttyS0 -> com1), and only when it starts. wine_prefix_init starts it once and keeps the
#     wineserver up (-p), so even a link made for COM1 afterwards stays.
#   - Wine does not enforce the exclusive (share mode 0) open of a pty behind COMn: a second
#     CreateFileA of the same COMn succeeds, in the same process or another. Tests that hold a
#     port must reckon with that.
#   - wine_stop ends every Wine process of the prefix: suites that may run at the same time
#     should each have a WINEPREFIX of their own.

VELBO_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$VELBO_REPO/build/wine/prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
VELBO_WINE_BUILD="${VELBO_WINE_BUILD:-$VELBO_REPO/build/wine}"
WINE64="${WINE64:-/usr/lib/wine/wine64}"
WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver}"
WINE_RUN_TIMEOUT="${WINE_RUN_TIMEOUT:-300}"
VELBO_MODEMLINES="$VELBO_WINE_BUILD/libmodemlines.so"

if [ -z "${VELBO_SIM:-}" ]; then
  VELBO_SIM="$VELBO_REPO/build/wine/linux/sim/velbo7t-sim"
  [ -x "$VELBO_SIM" ] || [ ! -x "$VELBO_REPO/build/linux/sim/velbo7t-sim" ] ||
    VELBO_SIM="$VELBO_REPO/build/linux/sim/velbo7t-sim"
fi
export VELBO_SIM

_velbo_log() { echo "wine-env: $*" >&2; }

# Builds the shim when it is missing or older than its source.
wine_build_shim() {
  local src="$VELBO_REPO/tools/wine/modemlines.c"
  if [ ! -f "$VELBO_MODEMLINES" ] || [ "$src" -nt "$VELBO_MODEMLINES" ]; then
    mkdir -p "$VELBO_WINE_BUILD" || return 1
    cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$VELBO_MODEMLINES.tmp" "$src" -ldl -lpthread &&
      mv -f "$VELBO_MODEMLINES.tmp" "$VELBO_MODEMLINES" || {
        _velbo_log "cannot build $VELBO_MODEMLINES"
        return 1
      }
  fi
}

wine_prefix_init() {
  wine_build_shim || return 1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    _velbo_log "creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX" || return 1
    "$WINE64" wineboot -i >"$VELBO_WINE_BUILD/wineboot.log" 2>&1 || {
      _velbo_log "wineboot failed, see $VELBO_WINE_BUILD/wineboot.log"
      return 1
    }
    "$WINESERVER" -w
  fi
  # A server that is already up for this prefix makes this one exit at once.
  "$WINESERVER" -p >/dev/null 2>&1
  # The first program brings up services and the device manager, which makes its COM links now,
  # before any sim links a port.
  "$WINE64" cmd /c exit >/dev/null 2>&1
  return 0
}

wine_run() {
  local exe="$1"
  shift
  [ -f "$VELBO_MODEMLINES" ] || wine_build_shim || return 1
  LD_PRELOAD="$VELBO_MODEMLINES${LD_PRELOAD:+:$LD_PRELOAD}" \
    timeout --kill-after=10 "$WINE_RUN_TIMEOUT" "$WINE64" "$exe" "$@"
}

# _velbo_link_wait N PID: waits up to 10 s for dosdevices/comN while PID lives.
_velbo_link_wait() {
  local link="$WINEPREFIX/dosdevices/com$1" pid="$2" i
  for ((i = 0; i < 200; i++)); do
    [ -L "$link" ] && [ -e "$link" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# _velbo_spawn N OUT CMD...: starts CMD in the background as the peer of COMN (CMD makes the link
# itself), records it and waits for the link.
_velbo_spawn() {
  local n="$1" out="$2"
  shift 2
  sim_stop "$n"
  local link="$WINEPREFIX/dosdevices/com$n"
  mkdir -p "$WINEPREFIX/dosdevices" "$VELBO_WINE_BUILD"
  rm -f "$link"
  "$@" >"$out" 2>&1 &
  local pid=$!
  eval "VELBO_SIM_PID_$n=$pid"
  VELBO_SIM_PORTS="${VELBO_SIM_PORTS:-} $n"
  if ! _velbo_link_wait "$n" "$pid"; then
    _velbo_log "the peer of COM$n did not come up ($*):"
    sed 's/^/  /' "$out" >&2
    sim_stop "$n"
    return 1
  fi
  eval "VELBO_SIM_PTY_$n=\$(readlink \"\$link\")"
}

sim_start() {
  local n="$1"
  shift
  if [ ! -x "$VELBO_SIM" ]; then
    _velbo_log "no velbo7t-sim at $VELBO_SIM (set VELBO_SIM or build the Linux tree)"
    return 1
  fi
  _velbo_spawn "$n" "$VELBO_WINE_BUILD/sim-com$n.out" \
    "$VELBO_SIM" "$@" --link "$WINEPREFIX/dosdevices/com$n"
}

# A pty with nobody on the other end: a line on which nothing ever answers.
pty_hold() {
  _velbo_spawn "$1" "$VELBO_WINE_BUILD/pty-com$1.out" python3 -c '
import os, pty, select, signal, sys
master, slave = pty.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
print(os.ttyname(slave), flush=True)
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
while True:  # swallow what is written, answer nothing
    r, _, _ = select.select([master], [], [], 1.0)
    if r:
        try:
            os.read(master, 4096)
        except OSError:
            pass
' "$WINEPREFIX/dosdevices/com$1"
}

sim_stop() {
  local ports="${1:-${VELBO_SIM_PORTS:-}}" n pid i
  for n in $ports; do
    eval "pid=\${VELBO_SIM_PID_$n:-}"
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null
      for ((i = 0; i < 40; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      kill -9 "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      unset "VELBO_SIM_PID_$n" "VELBO_SIM_PTY_$n"
      rm -f "$WINEPREFIX/dosdevices/com$n"
    fi
    VELBO_SIM_PORTS="$(echo " ${VELBO_SIM_PORTS:-} " | sed "s/ $n / /g")"
  done
  return 0
}

wine_path() {
  local p="$1"
  printf 'Z:%s\n' "${p//\//\\}"
}

wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  return 0
}
