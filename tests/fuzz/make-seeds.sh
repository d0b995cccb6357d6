#!/usr/bin/env bash
# Makes the reply fuzzer's seed corpus from real frames: the virtual register's replies to one
# check each, as velbo7t-check's trace shows them arriving, concatenated in order.
#   tests/fuzz/make-seeds.sh BUILD_DIR   (a Linux build with velbo7t-sim and velbo7t-check)
set -euo pipefail
build=$1
out=$(dirname "$0")/corpus/reply
mkdir -p "$out"

fail() {
  echo "make-seeds: $*" >&2
  rm -f "$out/.path"
  exit 1
}

seed() {
  local name=$1
  shift
  local path="$out/.path"
  rm -f "$path"
  # The register lives until its stdin ends: a pipe this script holds, closed once the check ran.
  coproc SIM { "$build/sim/velbo7t-sim" "$@" --until-stdin-eof > "$path"; }
  local waited=0
  until [[ -s $path ]]; do
    ((waited++ < 100)) || fail "velbo7t-sim $* gave no port within 10 s"
    sleep 0.1
  done
  local port trace status=0
  port=$(head -1 "$path")
  # 0 identified, 1 no link (a fault may end the check): both leave their frames in the trace.
  trace=$("$build/cli/velbo7t-check" --trace "$port" 2>&1 >/dev/null) || status=$?
  ((status <= 1)) || fail "velbo7t-check ended with $status for $name"
  printf '%s\n' "$trace" | sed -n 's/^\[ *[0-9]* ms\] RX \([0-9A-F ]*\)$/\1/p' | tr -d ' \n' |
    xxd -r -p > "$out/$name"
  [[ -s "$out/$name" ]] || fail "no reply frames in the trace for $name"
  exec {SIM[1]}>&-
  wait "$SIM_PID" || fail "velbo7t-sim ended with $? for $name"
  rm -f "$path"
}

seed firmware-302
seed firmware-211 --version 2,11
seed firmware-303 --version 3,2,0
seed firmware-304 --version 3,4 --kkm 00112233
seed firmware-310 --version 3,10
seed firmware-unknown --version 3,5
seed number-with-controls --kkm-hex 311B5B324A000739
seed other-net --net 7
seed bad-checksum-once --fault 0x34:bad-checksum:times=1 --speeds 9600,57600
seed truncated-version --fault 0x34:truncate:count=3 --speeds 9600,57600
seed junk-before --fault 0x04:junk:count=3
seed oversize --fault 0x15:oversize --version 3,4
