#!/usr/bin/env bash
# Ctrl+C in the middle of a check: once the register has seen the first request, velbo7t-check.exe
# gets SIGINT, which Wine turns into the console's Ctrl+C event. It must end with exit code 130, one
# line on stderr and nothing on stdout, leave the port free for the next program, and leave the
# line with the settings it had before (speed, framing and flow control: what a DCB holds), as a
# check that runs to its end does too. (A Unix signal to the program's Wine, which no Windows test
# program can send: hence a script.)
#
# Usage: ctrl-c.sh WINE_SH WINE_DIR EXE PORT REQUEST_LOG
#   PORT has a register that never answers; REQUEST_LOG is its request log.
set -uo pipefail
wine_sh=$1 dir=$2 exe=$3 port=$4 requests=$5
# shellcheck source=../support/headlines.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/headlines.sh"
link_failed=$(headline kLinkFailedHeadline) || exit 1
work=$(mktemp -d)
# The pseudo-terminal behind COM<PORT>, as the register's Wine link names it.
line=$(readlink -f "$dir/prefix/dosdevices/com$port")
saved=$(stty -g -F "$line") || exit 1
trap 'stty -F "$line" "$saved"; rm -rf "$work"' EXIT
failed=0
# What a DCB holds of the line: its speed, data bits, parity, stop bits and flow control.
line_settings() {
  {
    stty -F "$line" speed
    stty -a -F "$line" | tr -s '; ' '\n' | grep -xE -- '-?(parenb|parodd|cstopb|crtscts|ixon|ixoff)|cs[5-8]'
  } | sort | tr '\n' ' '
}
# A line no check sets, so that a line left as the check set it shows. (A pseudo-terminal holds no
# data bits or parity of its own: the kernel keeps it at 8N.)
stty -F "$line" 4800 cstopb -crtscts ixon ixoff || exit 1
before=$(line_settings)
# check WHAT PREDICATE: the named predicate on the last run's rc, stdout and stderr.
check() {
  if "$2"; then echo "ok   $1"; else echo "FAIL $1: rc=$rc err=$(cat "$work/err")"; failed=1; fi
}
stopped_by_ctrl_c() {
  [ "$rc" = 130 ] && [ "$(cat "$work/err")" = "velbo7t-check: stopped by Ctrl+C; the port is released" ] &&
    [ ! -s "$work/out" ]
}
no_link_reported() { [ "$rc" = 1 ] && [ "$(head -n 1 "$work/err")" = "$link_failed" ]; }
check_line() {
  local now
  now=$(line_settings)
  if [ "$now" = "$before" ]; then echo "ok   $1"; else echo "FAIL $1: it is $now, was $before"; failed=1; fi
}

"$wine_sh" "$dir" run "$exe" --encoding utf-8 "$port" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 1000); do
  [ -s "$requests" ] && break
  sleep 0.01
done
kill -INT "$pid"
wait "$pid"
rc=$?
check "Ctrl+C ends a check with exit 130" stopped_by_ctrl_c
check_line "Ctrl+C leaves the line as it was found"

"$wine_sh" "$dir" run "$exe" --encoding utf-8 "$port" >"$work/out" 2>"$work/err"
rc=$?
check "the port opens again after Ctrl+C" no_link_reported
check_line "a check to its end leaves the line as it was found"
exit $failed
