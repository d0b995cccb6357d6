#!/usr/bin/env bash
# A device server for the Windows build's tests under Wine: the Linux velbo7t-sim on a
# pseudo-terminal, answering at 57600 only with a version reply that holds 0xFF, and Debian's
# ser2net in front of it on 127.0.0.1 with RFC 2217. The port ser2net listens on is written to
# DIR/port, the register's request log (one line a request, with the line speed) to DIR/requests.
#   ser2net-fixture.sh start DIR SIM
#   ser2net-fixture.sh stop DIR
set -euo pipefail
command=$1 dir=$2
ser2net=/usr/sbin/ser2net
say() { echo "ser2net-fixture: $*" >&2; }

# Ends the processes this fixture started, each by the pid it noted, and only while that pid is
# still the program it started.
stop() {
  local name pid
  for name in ser2net velbo7t-sim; do
    [[ -f "$dir/$name.pid" ]] || continue
    pid=$(<"$dir/$name.pid")
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "$name"; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/$name.pid"
  done
}

listening() {
  local local_address
  local_address=$(printf '0100007F:%04X' "$1")
  awk -v a="$local_address" '$2 == a && $4 == "0A" { found = 1 } END { exit !found }' /proc/net/tcp
}

start() {
  local sim=$1 port pty i
  if [[ ! -x "$sim" ]]; then
    say "no velbo7t-sim at $sim (build the Linux tree: cmake --preset linux && cmake --build --preset linux)"
    return 1
  fi
  if [[ ! -x "$ser2net" ]]; then
    say "no $ser2net (tools/install-deps.sh installs Debian's ser2net)"
    return 1
  fi
  stop
  mkdir -p "$dir"
  rm -f "$dir/port" "$dir/requests" "$dir/sim.out" "$dir/ser2net.out"
  # No tie to the caller's output: CTest waits for the setup test alone, not for what it starts.
  "$sim" --speeds 57600 --version 3,255 --log "$dir/requests" </dev/null >"$dir/sim.out" 2>&1 &
  echo $! >"$dir/velbo7t-sim.pid"
  for ((i = 0; i < 200; i++)); do
    [[ -s "$dir/sim.out" ]] && break
    sleep 0.05
  done
  pty=$(head -1 "$dir/sim.out")
  if [[ "$pty" != /dev/pts/* ]]; then
    say "the register did not come up: $(cat "$dir/sim.out")"
    return 1
  fi
  # A free port: bound to 0 on 127.0.0.1 for the system to choose, then closed for ser2net.
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$dir/ser2net.yaml" <<YAML
connection: &register
  accepter: telnet(rfc2217),tcp,127.0.0.1,$port
  connector: serialdev,$pty,9600n81,local
YAML
  "$ser2net" -n -u -c "$dir/ser2net.yaml" -P "$dir/ser2net.run.pid" </dev/null >"$dir/ser2net.out" 2>&1 &
  echo $! >"$dir/ser2net.pid"
  for ((i = 0; i < 200; i++)); do
    if listening "$port"; then
      echo "$port" >"$dir/port"
      return 0
    fi
    sleep 0.05
  done
  say "ser2net did not listen on 127.0.0.1:$port: $(cat "$dir/ser2net.out")"
  stop
  return 1
}

case "$command" in
  start) start "$3" ;;
  stop) stop ;;
  *)
    say "unknown command $command"
    exit 2
    ;;
esac
