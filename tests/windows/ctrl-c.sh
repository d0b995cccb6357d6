#!/usr/bin/env bash
# Ctrl+C in the middle of a check: once the register has seen the first request, velbo7t-check.exe
# gets SIGINT, which Wine turns into the console's Ctrl+C event. It must end with exit code 130, one
# line on stderr and nothing on stdout, and leave the port free for the next program. (A Unix
# signal to the program's Wine, which no Windows test program can send: hence a script.)
#
# Usage: ctrl-c.sh WINE_SH WINE_DIR EXE PORT REQUEST_LOG
#   PORT has a register that never answers; REQUEST_LOG is its request log.
set -uo pipefail
wine_sh=$1 dir=$2 exe=$3 port=$4 requests=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1: rc=$rc err=$(cat "$work/err")"; failed=1; fi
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
check "Ctrl+C ends a check with exit 130" \
  '[ "$rc" = 130 ] && [ "$(cat "$work/err")" = "velbo7t-check: stopped by Ctrl+C; the port is released" ] && [ ! -s "$work/out" ]'

"$wine_sh" "$dir" run "$exe" --encoding utf-8 "$port" >"$work/out" 2>"$work/err"
rc=$?
check "the port opens again after Ctrl+C" \
  '[ "$rc" = 1 ] && [ "$(head -n 1 "$work/err")" = "Ошибка связи с ККМ !" ]'
exit $failed
