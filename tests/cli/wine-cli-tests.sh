#!/usr/bin/env bash
# The Windows velbo7t-check.exe under Wine, with the Linux velbo7t-sim on a COM port: the real
# Win32 serial path, the console code-page conversion and the Windows-only answers (--demo).
#
# Usage: tests/cli/wine-cli-tests.sh [EXE]
#   EXE  the Windows program [build/win-x86_64/cli/velbo7t-check.exe]
# Needs the Wine harness (tools/wine/env.sh) and a Linux velbo7t-sim (VELBO_SIM). The prefix's
# wineserver is stopped at the end unless VELBO_WINE_KEEP=1 (a caller that runs more suites).
# Ends with the line "N passed, N failed"; exits 1 when anything failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exe=${1:-$root/build/win-x86_64/cli/velbo7t-check.exe}
# shellcheck source=../../tools/wine/env.sh
. "$root/tools/wine/env.sh"

if [ ! -f "$exe" ]; then
  echo "wine-cli-tests: no program at $exe (tools/build-windows.sh x86_64)" >&2
  exit 1
fi
exe=$(realpath "$exe")  # the program runs in a directory of its own
wine_prefix_init || exit 1

# COM ports of their own, so that other suites' registers on the same prefix stay apart.
port_ok=41
port_fast=42
port_silent=43
port_bad=44
port_odd=45     # a link to something that is no serial port
port_assumed=46
port_stop=47

work=$(mktemp -d)
cleanup() {
  sim_stop
  [ "${VELBO_WINE_KEEP:-0}" = 1 ] || wine_stop
  rm -f "$WINEPREFIX/dosdevices/com$port_odd"
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "ok - $1"
}
fail() {
  failed=$((failed + 1))
  echo "not ok - $1"
  shift
  for detail in "$@"; do echo "    $detail"; done
}

# run ARGS...: the program in $work; sets rc, and out/err (files $work/out, $work/err).
run() {
  (cd "$work" && wine_run "$exe" "$@" >"$work/out" 2>"$work/err")
  rc=$?
}
first_err_line() { head -n 1 "$work/err"; }
# json_has FILE EXPR: FILE is one line holding one JSON object, and the Python expression EXPR
# holds for it (as o).
json_has() {
  python3 - "$1" "$2" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
lines = text.splitlines()
o = json.loads(lines[0]) if len(lines) == 1 and text.endswith("\n") else None
sys.exit(0 if isinstance(o, dict) and eval(sys.argv[2], {}, {"o": o}) else 1)
PY
}
# expect_json NAME RC EXPR ARGS...: the program run with --json ARGS exits with RC, printing one
# object for which EXPR holds.
expect_json() {
  local name="$1" want="$2" expr="$3"
  shift 3
  run --json "$@"
  if [ "$rc" = "$want" ] && json_has "$work/out" "$expr"; then
    pass "$name"
  else
    fail "$name" "rc=$rc" "out=$(cat "$work/out")"
  fi
}
# expect_out NAME BYTES-FILE: stdout is exactly the bytes in the file.
same_bytes() { cmp -s "$1" "$2"; }

utf8_ok=$(printf 'Номер ККМ 12345678\nВерсия ККМ 3.02\n')
printf '%s\n' "$utf8_ok" >"$work/expected-utf8"
iconv -f UTF-8 -t CP1251 "$work/expected-utf8" >"$work/expected-cp1251"
link_failed='Ошибка связи с ККМ !'
open_failed='Ошибка при открытии последовательного порта !'

sim_start "$port_ok" || exit 1
sim_start "$port_fast" --speeds 57600 --version 3,12 --kkm 57600057 || exit 1
pty_hold "$port_silent" || exit 1
sim_start "$port_bad" --speeds 9600,57600 --fault 0x04:bad-checksum || exit 1
sim_start "$port_assumed" --version 3,2 --fault 0x34:wrong-command || exit 1

# --- a register at 9600 on COMn, by number and by name
for form in "$port_ok" "COM$port_ok" "\\\\.\\COM$port_ok"; do
  run --encoding utf-8 "$form"
  if [ "$rc" = 0 ] && same_bytes "$work/out" "$work/expected-utf8" && [ ! -s "$work/err" ]; then
    pass "identified on port '$form'"
  else
    fail "identified on port '$form'" "rc=$rc" "out=$(od -c "$work/out" | head -3)" \
      "err=$(cat "$work/err")"
  fi
done

# A bare COMn above 9 is no device name to Windows: the program opens it as \\.\COMn.
run --json "com$port_ok"
if [ "$rc" = 0 ] && grep -qF '"port":"\\\\.\\com'"$port_ok"'"' "$work/out"; then
  pass "com$port_ok is opened with the '\\\\.\\' prefix"
else
  fail "com$port_ok is opened with the '\\\\.\\' prefix" "rc=$rc" "out=$(cat "$work/out")"
fi

run --encoding cp1251 "$port_ok"
if [ "$rc" = 0 ] && same_bytes "$work/out" "$work/expected-cp1251"; then
  pass "--encoding cp1251 writes the register's bytes"
else
  fail "--encoding cp1251 writes the register's bytes" "rc=$rc" "out=$(od -c "$work/out" | head)"
fi

# Without a console (output to a pipe) the system's ANSI code page stands in for the console's:
# Windows-1251 under a Russian locale; under an English one Cyrillic has no character and only
# the digits come through, never the raw Windows-1251 bytes.
run_in_locale() {
  local locale="$1"
  shift
  ( { export LC_ALL="$locale"; } 2>/dev/null
    cd "$work" && wine_run "$exe" "$@" >"$work/out" 2>"$work/err")
  rc=$?
}
run_in_locale ru_RU.UTF-8 "$port_ok"
if [ "$rc" = 0 ] && same_bytes "$work/out" "$work/expected-cp1251"; then
  pass "no console, Russian locale: Windows-1251 by default"
else
  fail "no console, Russian locale: Windows-1251 by default" "rc=$rc" "out=$(od -c "$work/out" | head)"
fi
run_in_locale en_US.UTF-8 "$port_ok"
if [ "$rc" = 0 ] && ! same_bytes "$work/out" "$work/expected-cp1251" &&
  LC_ALL=C grep -q ' 12345678$' "$work/out" && LC_ALL=C grep -q ' 3\.02$' "$work/out"; then
  pass "no console, English locale: converted, not raw"
else
  fail "no console, English locale: converted, not raw" "rc=$rc" "out=$(od -c "$work/out" | head)"
fi

# --- a register only at 57600
run --json "$port_fast"
if [ "$rc" = 0 ] && grep -q '"baud":57600' "$work/out" && grep -q '"version":"3.1"' "$work/out" &&
  grep -q '"kkm_number":"57600057"' "$work/out" && [ "$(wc -l <"$work/out")" = 1 ] &&
  grep -qF '"message":"Номер ККМ 57600057\nВерсия ККМ 3.1"' "$work/out" &&
  json_has "$work/out" 'o["attempts"][0]["baud"] == 9600 and o["attempts"][0]["error"].startswith("no answer within ")'; then
  pass "register only at 57600, --json"
else
  fail "register only at 57600, --json" "rc=$rc" "out=$(cat "$work/out")"
fi

# --- nothing answers
start=$(date +%s%N)
run --encoding utf-8 "$port_silent"
ms=$((($(date +%s%N) - start) / 1000000))
if [ "$rc" = 1 ] && [ "$(first_err_line)" = "$link_failed" ] && [ ! -s "$work/out" ] &&
  [ "$ms" -ge 380 ]; then
  pass "silent line: link failure after ${ms} ms"
else
  fail "silent line: link failure" "rc=$rc ms=$ms" "err=$(cat "$work/err")"
fi

run --trace --encoding utf-8 "$port_silent"
if [ "$rc" = 1 ] && [ "$(first_err_line)" = "$link_failed" ] &&
  grep -q '^\[ *[0-9]* ms\] setup 9600 baud$' "$work/err" &&
  grep -q '^\[ *[0-9]* ms\] setup 57600 baud$' "$work/err" &&
  grep -q '^\[ *[0-9]* ms\] TX 00 06 00 04 00 00 01 05$' "$work/err" &&
  [ "$(grep -c '\] error EMiniCom code 1: CMiniCom::Read need read 2, has read 0' "$work/err")" = 2 ]; then
  pass "--trace on a silent line"
else
  fail "--trace on a silent line" "rc=$rc" "err=$(cat "$work/err")"
fi

# --- protocol errors go to the event log, in Windows-1251 with CR LF line ends
run --log velbo.log "$port_bad"
log_line_re=$(printf '^[0-9]{4}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} DevNum=0, Code=2, Msg=%s, DbgMsg =CVelbo::getPacket: ERROR ks\r$' \
  "$(printf 'Ошибка интерфейса' | iconv -f UTF-8 -t CP1251)")
if [ "$rc" = 1 ] && [ -f "$work/velbo.log" ] &&
  [ "$(wc -l <"$work/velbo.log")" = 2 ] &&
  [ "$(LC_ALL=C grep -Ec "$log_line_re" "$work/velbo.log")" = 2 ]; then
  pass "--log writes each protocol error"
else
  fail "--log writes each protocol error" "rc=$rc" \
    "log=$( [ -f "$work/velbo.log" ] && od -c "$work/velbo.log" | head -8)"
fi
rm -f "$work/velbo.log"

# --- a log that cannot be one: the check runs without it, the warning after the outcome
mkdir -p "$work/logdir"
run --encoding utf-8 --log logdir "$port_bad"
if [ "$rc" = 1 ] && [ "$(first_err_line)" = "$link_failed" ] &&
  grep -q '^velbo7t-check: cannot open the log logdir: ' "$work/err"; then
  pass "--log naming a directory is reported after the outcome"
else
  fail "--log naming a directory is reported after the outcome" "rc=$rc" "err=$(cat "$work/err")"
fi

# --- ports that cannot be opened
for port in 0 260 -1 99999999999 COM49; do
  run --json "$port"
  if [ "$rc" = 2 ] && grep -q '"outcome":"open_failed"' "$work/out" &&
    grep -q '"port":"[^"]' "$work/out"; then
    pass "open failure on '$port'"
  else
    fail "open failure on '$port'" "rc=$rc" "out=$(cat "$work/out")"
  fi
done
run --encoding utf-8 COM49
if [ "$rc" = 2 ] && [ "$(first_err_line)" = "$open_failed" ]; then
  pass "open failure text"
else
  fail "open failure text" "rc=$rc" "err=$(cat "$work/err")"
fi

# --- every failure says why, after the specified text
# A port the system does not have: ERROR_FILE_NOT_FOUND, its text and what it means.
printf '%s\n' "$open_failed" 'velbo7t-check: port \\.\COM49' \
  'velbo7t-check: \\.\COM49: File not found.' \
  'velbo7t-check: hint: this machine has no port of that name' >"$work/expected-reason"
run --encoding utf-8 COM49
head -n 4 "$work/err" >"$work/err-head"
# Then what may be tried instead: the ports the registry lists (whatever this prefix has).
if [ "$rc" = 2 ] && same_bytes "$work/err-head" "$work/expected-reason" &&
  [ "$(wc -l <"$work/err")" = 5 ] &&
  tail -n 1 "$work/err" | grep -qE '^velbo7t-check: hint: (the ports present: .*|this machine has no serial ports) \(velbo7t-check --list\)$'; then
  pass "no such port: the system's error and a hint"
else
  fail "no such port: the system's error and a hint" "rc=$rc" "err=$(cat "$work/err")"
fi
expect_json "no such port: system_error and system_message" 2 \
  'o["system_error"] == 2 and o["system_message"] == "File not found."' \
  COM49

# ERROR_ACCESS_DENIED is what Windows answers for a COM port open in another program. Wine shares
# a pty behind COMn freely, but gives the same error for a port that leads to a directory.
mkdir -p "$work/not-a-port"
ln -sfn "$work/not-a-port" "$WINEPREFIX/dosdevices/com$port_odd"
run --encoding utf-8 "$port_odd"
if [ "$rc" = 2 ] && [ "$(first_err_line)" = "$open_failed" ] &&
  grep -qxF 'velbo7t-check: \\.\COM'"$port_odd"': Access denied.' "$work/err" &&
  grep -qxF 'velbo7t-check: hint: the port is open in another program: close it there, or pick another port' "$work/err"; then
  pass "access denied: the system's error and a hint"
else
  fail "access denied: the system's error and a hint" "rc=$rc" "err=$(cat "$work/err")"
fi
expect_json "access denied: system_error 5" 2 \
  'o["system_error"] == 5' \
  "$port_odd"

# A plain file behind COMn opens but takes no serial settings.
: >"$work/plain-file"
ln -sfn "$work/plain-file" "$WINEPREFIX/dosdevices/com$port_odd"
expect_json "a plain file: the device takes no serial settings" 1 \
  'len(o["attempts"]) == 2 and all(a["error"].startswith("the device takes no serial settings (") and a["system_error"] != 0 for a in o["attempts"])' \
  "$port_odd"
rm -f "$WINEPREFIX/dosdevices/com$port_odd"

# A link failure names what ended each attempt.
run --encoding utf-8 "$port_silent"
if [ "$rc" = 1 ] && [ "$(sed -n 2p "$work/err")" = 'velbo7t-check: port \\.\COM'"$port_silent" ] &&
  sed -n 3p "$work/err" | grep -qE '^velbo7t-check: at 9600 baud: no answer within [23][0-9]{2} ms$' &&
  sed -n 4p "$work/err" | grep -qE '^velbo7t-check: at 57600 baud: no answer within [23][0-9]{2} ms$'; then
  pass "silent line: no answer at either speed"
else
  fail "silent line: no answer at either speed" "rc=$rc" "err=$(cat "$work/err")"
fi
expect_json "bad checksum at both speeds" 1 \
  'o["attempts"] == [{"baud": 9600, "error": "a reply with a bad checksum", "system_error": 0}, {"baud": 57600, "error": "a reply with a bad checksum", "system_error": 0}]' \
  "$port_bad"

# The version query answered with another command: identified as 3, and said to be assumed.
run --encoding utf-8 "$port_assumed"
if [ "$rc" = 0 ] && grep -qx 'Версия ККМ 3' "$work/out" &&
  [ "$(cat "$work/err")" = "velbo7t-check: version 3 is assumed: the version query met a reply to another command" ]; then
  pass "an assumed version is told on stderr"
else
  fail "an assumed version is told on stderr" "rc=$rc" "out=$(cat "$work/out")" "err=$(cat "$work/err")"
fi
expect_json "an assumed version in JSON" 0 \
  'o["version_assumed"] is True and o["version_error"] == "a reply to another command" and o["table_version"] == 300' \
  "$port_assumed"

# --- what only Windows answers, and the plain answers
run --demo
if [ "$rc" = 64 ] && [ "$(first_err_line)" = "--demo needs a POSIX pseudo-terminal" ]; then
  pass "--demo is refused on Windows"
else
  fail "--demo is refused on Windows" "rc=$rc" "err=$(cat "$work/err")"
fi
run --version
if [ "$rc" = 0 ] && [ "$(cat "$work/out")" = "velbo7t-check 1.0.0.1" ] &&
  [ "$(od -An -c "$work/out" | tr -d ' \n')" = 'velbo7t-check1.0.0.1\n' ]; then
  pass "--version"
else
  fail "--version" "rc=$rc" "out=$(od -c "$work/out")"
fi
run --bogus 3
if [ "$rc" = 64 ] && grep -q '^usage: velbo7t-check' "$work/err"; then
  pass "usage error"
else
  fail "usage error" "rc=$rc" "err=$(cat "$work/err")"
fi

# --- --scan: every port at once, one row each in the order given
run --scan --json "$port_silent" "COM$port_fast" COM49 "$port_ok" "$port_bad"
if [ "$rc" = 0 ] && [ "$(wc -l <"$work/out")" = 5 ] &&
  sed -n 1p "$work/out" | grep -q '"outcome":"link_failed","port":"\\\\\\\\.\\\\COM'"$port_silent"'"' &&
  sed -n 2p "$work/out" | grep -q '"port":"\\\\\\\\.\\\\COM'"$port_fast"'".*"kkm_number":"57600057".*"baud":57600[,}]' &&
  sed -n 3p "$work/out" | grep -q '"outcome":"open_failed"' &&
  sed -n 4p "$work/out" | grep -q '"kkm_number":"12345678".*"baud":9600[,}]' &&
  sed -n 5p "$work/out" | grep -q '"outcome":"link_failed"' && [ ! -s "$work/err" ]; then
  pass "--scan --json: a row a port, in order"
else
  fail "--scan --json: a row a port, in order" "rc=$rc" "out=$(cat "$work/out")" "err=$(cat "$work/err")"
fi
# Each row is the single check's object.
run --json "$port_fast"
cp "$work/out" "$work/single"
run --scan --json "$port_fast"
if [ "$rc" = 0 ] && same_bytes "$work/out" "$work/single"; then
  pass "--scan --json row = the single check's object"
else
  fail "--scan --json row = the single check's object" "rc=$rc" "scan=$(cat "$work/out")" \
    "single=$(cat "$work/single")"
fi
run --scan --encoding utf-8 "$port_ok" "$port_silent"
if [ "$rc" = 0 ] && grep -q '^PORT  *OUTCOME  *KKM NUMBER  *VERSION  *BAUD$' "$work/out" &&
  grep -qF "\\\\.\\COM$port_ok" "$work/out" && grep -q '  identified  *12345678  *3.02  *9600$' "$work/out" &&
  grep -q '  no link  *-  *-  *-$' "$work/out"; then
  pass "--scan table"
else
  fail "--scan table" "rc=$rc" "out=$(cat "$work/out")"
fi
for case in "1:$port_silent COM49" "2:COM49 0" "0:COM49 $port_silent $port_fast"; do
  want=${case%%:*}
  # shellcheck disable=SC2086
  run --scan ${case#*:}
  if [ "$rc" = "$want" ]; then
    pass "--scan ${case#*:} exits $want"
  else
    fail "--scan ${case#*:} exits $want" "rc=$rc" "out=$(cat "$work/out")"
  fi
done

# --- --list: the registry's SERIALCOMM ports, with what SetupAPI knows of a USB adapter's one
reg_add() { "$WINE64" reg add "$@" /f >/dev/null 2>&1; }
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
usb_key='HKLM\System\CurrentControlSet\Enum\USB\VID_0403&PID_6001\A50285BI'
reg_add "$serialcomm" /v '\Device\VCP0' /t REG_SZ /d COM45 &&
  reg_add "$serialcomm" /v '\Device\Serial46' /t REG_SZ /d COM46 &&
  reg_add "$serialcomm" /v '\Device\Serial99' /t REG_SZ /d COM100 &&
  reg_add "$usb_key" /v ClassGUID /t REG_SZ /d '{4D36E978-E325-11CE-BFC1-08002BE10318}' &&
  reg_add "$usb_key" /v FriendlyName /t REG_SZ /d 'USB Serial Port (COM45)' &&
  reg_add "$usb_key" /v Mfg /t REG_SZ /d FTDI &&
  reg_add "$usb_key" /v Service /t REG_SZ /d FTDIBUS &&
  reg_add "$usb_key" /v HardwareID /t REG_MULTI_SZ \
    /d 'USB\VID_0403&PID_6001&REV_0600\0USB\VID_0403&PID_6001' &&
  reg_add "$usb_key\\Device Parameters" /v PortName /t REG_SZ /d COM45 ||
  fail "registry values for --list written"
# The COM numbers of --list --json's lines, in their order.
port_numbers() { grep -o '"port":"COM[0-9]*"' "$work/out" | sed 's/.*"COM\([0-9]*\)"/\1/'; }
run --list --json
if [ "$rc" = 0 ] &&
  grep -qxF '{"port":"COM45","driver":"FTDIBUS","vid":"0403","pid":"6001","manufacturer":"FTDI","product":"USB Serial Port (COM45)","serial":"A50285BI"}' "$work/out" &&
  grep -qxF '{"port":"COM46","driver":"\\Device\\Serial46"}' "$work/out" &&
  grep -qF '"COM100"' "$work/out" && [ "$(port_numbers)" = "$(port_numbers | sort -n)" ]; then
  pass "--list --json from the registry and SetupAPI"
else
  fail "--list --json from the registry and SetupAPI" "rc=$rc" "out=$(cat "$work/out")"
fi
run --list
if [ "$rc" = 0 ] &&
  grep -qxF 'COM45  FTDIBUS  0403:6001  FTDI  USB Serial Port (COM45)  serial A50285BI' "$work/out" &&
  grep -qxF 'COM46  \Device\Serial46' "$work/out"; then
  pass "--list"
else
  fail "--list" "rc=$rc" "out=$(cat "$work/out")"
fi
"$WINE64" reg delete "$serialcomm" /v '\Device\VCP0' /f >/dev/null 2>&1
"$WINE64" reg delete "$serialcomm" /v '\Device\Serial46' /f >/dev/null 2>&1
"$WINE64" reg delete "$serialcomm" /v '\Device\Serial99' /f >/dev/null 2>&1
"$WINE64" reg delete 'HKLM\System\CurrentControlSet\Enum\USB\VID_0403&PID_6001' /f >/dev/null 2>&1

# --- Ctrl+C in the middle of a check (Wine turns SIGINT into the console's Ctrl+C event): exit 130,
# a line on stderr, and the port free again for the next program
sim_start "$port_stop" --speeds 19200 --log "$work/requests.log" || exit 1
(cd "$work" && LD_PRELOAD="$VELBO_MODEMLINES" exec "$WINE64" "$exe" --encoding utf-8 "$port_stop" \
  >"$work/out" 2>"$work/err") &
check_pid=$!
for _ in $(seq 1000); do
  [ -s "$work/requests.log" ] && break
  sleep 0.01
done
kill -INT "$check_pid"
wait "$check_pid"
rc=$?
stop_line='velbo7t-check: stopped by Ctrl+C; the port is released'
if [ "$rc" = 130 ] && [ "$(cat "$work/err")" = "$stop_line" ] && [ ! -s "$work/out" ]; then
  pass "Ctrl+C ends a check with exit 130"
else
  fail "Ctrl+C ends a check with exit 130" "rc=$rc" "err=$(cat "$work/err")"
fi
run --encoding utf-8 "$port_stop"
if [ "$rc" = 1 ] && [ "$(first_err_line)" = "$link_failed" ]; then
  pass "the port opens again after Ctrl+C"
else
  fail "the port opens again after Ctrl+C" "rc=$rc" "err=$(cat "$work/err")"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
