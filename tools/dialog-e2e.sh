#!/usr/bin/env bash
# End-to-end test of Velbo7TInfo.exe's dialogs: the program runs under Wine (either build: the
# i686 one through wine32) on a private Xvfb display, virtual registers sit on COM ports, and
# probe.exe (a Win32 program of the same build, in the same Wine session) works the dialog as a
# user would and reports what it sees. Each answer is compared here. Run by CTest (dialog.e2e).
#
# Usage: tools/dialog-e2e.sh APP PROBE SIM WORK ARTIFACTS
#   APP        Velbo7TInfo.exe          PROBE      probe.exe of the same build
#   SIM        the Linux velbo7t-sim    WORK       a folder for the Wine prefix and the logs
#   ARTIFACTS  where the screenshots go (dialog, result box, About box, system menu)
# Prints "ok"/"FAIL" a check and "N passed, N failed"; exit code 0 when every check passed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[[ $# -eq 5 ]] || {
  sed -n '2,/^set /s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
  exit 2
}
exe=$1
probe_exe=$2
sim=$3
work=$4
artifacts=$5
expected_dir=$root/tests/e2e
mkdir -p "$work" "$artifacts"

# A Wine prefix of this test's own (its window settings), so other Wine tests may run beside it.
wdir=$work/wine
w() { "$root/tools/wine/wine.sh" "$wdir" "$@"; }
prefix=$wdir/prefix

log=$work/e2e.log
: >"$log"
passed=0
failed=0
xvfb_pid=
app_pid=

say() { echo "$*" | tee -a "$log"; }
pass() {
  passed=$((passed + 1))
  say "ok   $1"
}
fail() {
  failed=$((failed + 1))
  say "FAIL $1"
  shift
  local line
  for line in "$@"; do say "     $line"; done
}

registers=()
# register N OPTIONS...: a virtual register on COMN.
register() {
  local n=$1
  shift
  registers+=("$n")
  w register "$n" "$sim" "$work/com$n.requests" "$@"
}

cleanup() {
  local n
  for n in "${registers[@]}"; do w unregister "$n"; done
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null; fi
  w stop
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- display and Wine ------------------------------------------------------------------------
# Xvfb takes the first free display itself and tells which (-displayfd): other sessions may run
# displays of their own.
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
export DISPLAY=:$(head -n 1 "$work/display" 2>/dev/null)
for ((i = 0; i < 200; i++)); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || {
  say "FAIL Xvfb did not start on $DISPLAY"
  exit 1
}

w init || {
  say "FAIL cannot set up the Wine prefix $prefix"
  exit 1
}
# No window manager runs on the display: Wine draws the title bars itself, so that captions show
# in the screenshots. A setting of this test's own prefix, not of the program.
w run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >>"$log" 2>&1

# ---- helpers ---------------------------------------------------------------------------------
# probe ARGS...: the probe's output; its exit code is the probe's. Each of the probe's waits ends
# as soon as what it waits for happens, or after 60 s.
probe() { WINE_RUN_TIMEOUT=240 w run "$probe_exe" "$@" 2>>"$log"; }

# check NAME PATTERN PROBE-ARGS...: the probe's output must match the glob PATTERN.
check() {
  local name=$1 pattern=$2 out
  shift 2
  out=$(probe "$@")
  # The probe writes a line feed in a text as \n; in a glob a backslash would escape the n.
  pattern=${pattern//\\/\\\\}
  # shellcheck disable=SC2053
  if [[ "$out" == $pattern ]]; then
    pass "$name"
  else
    fail "$name" "probe $*" "expected: $pattern" "got:      $out"
  fi
}

# check_file NAME EXPECTED-FILE PROBE-ARGS...: every line must match the file's glob line.
check_file() {
  local name=$1 file=$2 out expected_lines actual_lines i pattern bad=()
  shift 2
  out=$(probe "$@")
  mapfile -t expected_lines < <(grep -v '^#' "$file" | grep -v '^$')
  mapfile -t actual_lines <<<"$out"
  if [[ ${#expected_lines[@]} -ne ${#actual_lines[@]} ]]; then
    bad+=("expected ${#expected_lines[@]} lines, got ${#actual_lines[@]}:" "${actual_lines[@]}")
  else
    for ((i = 0; i < ${#expected_lines[@]}; i++)); do
      pattern=${expected_lines[i]//\\/\\\\}
      # shellcheck disable=SC2053
      [[ "${actual_lines[i]}" == $pattern ]] ||
        bad+=("expected: ${expected_lines[i]}" "got:      ${actual_lines[i]}")
    done
  fi
  if [[ ${#bad[@]} -eq 0 ]]; then pass "$name"; else fail "$name" "${bad[@]}"; fi
}

screenshot() {
  sleep 0.5 # the window paints a moment after it is shown
  import -display "$DISPLAY" -window root "$artifacts/$1" 2>>"$log" ||
    say "note: no screenshot $1"
}

# Is the pseudo-terminal $1 open in the program under test?
app_holds() {
  local proc fd
  for proc in /proc/[0-9]*; do
    tr '\0' '\n' <"$proc/cmdline" 2>/dev/null | grep -q 'Velbo7TInfo\.exe' || continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix" || continue
    for fd in "$proc"/fd/*; do
      [[ "$(readlink "$fd" 2>/dev/null)" == "$1" ]] && return 0
    done
  done
  return 1
}

# start_app [EXE]: the program under test, or a copy of it. Nothing may be done to it before a
# check has seen its dialog: a Wine program takes seconds to show it, more on a busy machine.
start_app() {
  local program=${1:-$exe}
  # It lives as long as its run of steps, which a loaded machine makes longer than wine.sh's usual
  # limit of a program's run; CTest's time-out of the test bounds it.
  (cd "$work" && WINE_RUN_TIMEOUT=3600 w run "$program") >>"$log" 2>&1 &
  app_pid=$!
}
up='dialog class=#32770 *'

# Waits up to 60 s for the program to end; its exit code.
wait_app() {
  local i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    return 124
  fi
  wait "$app_pid"
  local rc=$?
  app_pid=
  return $rc
}

# expect_exit NAME: the program must end, with exit code 0.
expect_exit() {
  wait_app
  local rc=$?
  if [[ $rc -eq 0 ]]; then pass "$1"; else fail "$1" "exit code $rc"; fi
}

# press NAME INPUT BOX [BOX]: type INPUT (- leaves the field alone), press the button, and expect
# these boxes in order, each a "caption|text|icon" line; nothing more may come up.
press() {
  local name=$1 input=$2 box caption text icon out first=1 bad=()
  shift 2
  for box in "$@"; do
    IFS='|' read -r caption text icon <<<"$box"
    if ((first == 0)); then
      out=$(probe box)
    elif [[ "$input" == - ]]; then
      out=$(probe click)
    else
      out=$(probe press "$input")
    fi
    first=0
    [[ "$out" == "box caption=\"$caption\" text=\"$text\" icon=$icon" ]] ||
      bad+=("expected: box caption=\"$caption\" text=\"$text\" icon=$icon" "got:      $out")
    probe close >/dev/null || bad+=("the box did not close")
  done
  out=$(probe nobox 500) || bad+=("one box too many: $out")
  if [[ ${#bad[@]} -eq 0 ]]; then pass "$name"; else fail "$name" "${bad[@]}"; fi
}

# ---- the registers -----------------------------------------------------------------------------
# COM5 a v3.02 register; COM6 one that answers only at a speed the program never uses; COM7 one
# at 57600 baud only; COM8 a KKM number with a zero byte in it; COM9 nothing at all.
register 5 --version 3,2 --kkm 12345678 || fail "virtual register on COM5"
register 6 --speeds 1200 || fail "virtual register on COM6"
register 7 --speeds 57600 --kkm 87654321 || fail "virtual register on COM7"
register 8 --kkm-hex 3132003334353637 || fail "virtual register on COM8"
register 9 none || fail "nothing on COM9"

identified='Информация|Номер ККМ 12345678\nВерсия ККМ 3.02|no'
link_failed='Velbo7TInfo|Ошибка связи с ККМ !|no'
open_failed='Velbo7TInfo|Ошибка при открытии последовательного порта !|no'
not_integer='Velbo7TInfo|Please enter an integer.|yes'

# ---- first run: everything the dialog does, then Enter closes it --------------------------------
start_app
check "main dialog comes up: caption, styles" \
  'dialog class=#32770 style=0x94C800C4 exstyle=0x00050101 caption="Проверка связи с Велбо7Т"
dialog size=170x107 base=*' dialog
screenshot dialog.png
check_file "main dialog's controls" "$expected_dir/main-dialog.expected" controls
check "at start the field shows 0, has the focus, up-down range 0..100" \
  'state field="0" focus=1000 selection=0,1 range=0..100 *' state
probe key tab >/dev/null
check "Tab goes from the field to the button" 'state field="0" focus=1003 *' state
probe key tab >/dev/null
check "Tab goes from the button back to the field" 'state field="0" focus=1000 *' state
check "up-down wraps: up on 100 gives 0, down on 0 gives 100" \
  'spin up-from-100="0" down-from-0="100" up-from-7="8"' spin

press "the field as it starts, 0: COM0 cannot be opened" - "$open_failed"

# The identified register, with a picture of the result box and the port held open meanwhile.
check "COM5: the register's number and version, caption Информация" \
  'box caption="Информация" text="Номер ККМ 12345678\nВерсия ККМ 3.02" icon=no' press 5
screenshot result-box.png
pty5=$(readlink "$prefix/dosdevices/com5")
if app_holds "$pty5"; then
  pass "the port stays open while the result is shown"
else
  fail "the port stays open while the result is shown" "$pty5 is not open in Velbo7TInfo.exe"
fi
probe close >/dev/null
# Wine takes a moment to tear the box down before MessageBox returns and the check ends.
for ((i = 0; i < 300; i++)); do
  app_holds "$pty5" || break
  sleep 0.1
done
if app_holds "$pty5"; then
  fail "the port is closed once the box is closed" "$pty5 still open after 30 s"
else
  pass "the port is closed once the box is closed"
fi

press "COM6: register deaf at 9600 and 57600 -> link failure" 6 "$link_failed"
press "COM7: register at 57600 only -> identified on the second try" 7 \
  'Информация|Номер ККМ 87654321\nВерсия ККМ 3.02|no'
press "COM8: a zero byte in the number is shown as a blank, the version line too" 8 \
  'Информация|Номер ККМ 12 34567\nВерсия ККМ 3.02|no'
press "COM9: no device -> open failure" 9 "$open_failed"
press "a typed 150 is taken as it is" 150 "$open_failed"
press "a negative number is taken too (and opens nothing)" -1 "$open_failed"
press "the largest int is an integer" 2147483647 "$open_failed"
press "the smallest int is an integer" -2147483648 "$open_failed"
press "blanks and a sign around the number are an integer" ' +5 ' "$identified"
# What is not an integer: the message, then the check with the number held from before (5).
press "letters: the integer message, then the check on COM5" abc "$not_integer" "$identified"
check "after the message the field has the focus with all its text selected" \
  'state field="abc" focus=1000 selection=0,3 *' state
press "an empty field: the integer message, then the check on COM5" '' "$not_integer" "$identified"
press "beyond the range of int: the integer message, then COM5" 2147483648 \
  "$not_integer" "$identified"
press "a sign alone is no integer" '+' "$not_integer" "$identified"
press "digits with a letter after them are no integer" 5x "$not_integer" "$identified"

# The About box, from the system menu's command, closed by Esc and by OK.
check_file "About box from the system menu command" "$expected_dir/about-box.expected" about open
screenshot about.png
check "Esc closes the About box" 'about closed main-enabled=yes' about-close esc
probe about open >/dev/null
check "OK closes the About box" 'about closed main-enabled=yes' about-close ok

# The system menu: its last item opens the About box. Another process cannot read the menu under
# Wine, so it is worked from the keyboard like a user would, and pictured (sysmenu.png shows the
# separator and "About Velbo7TInfo..."). Its access key cannot be tried here: Wine puts an
# "About Wine" item with the same key A into every system menu, and that one comes first.
probe sysmenu open >/dev/null
screenshot sysmenu.png
probe sysmenu last >/dev/null
check "the system menu's last item opens the About box" \
  'about class=#32770 *caption="About Velbo7TInfo"*' about show
probe about-close ok >/dev/null

# Enter is OK: it does not close while the field holds no integer, and closes once it does.
probe type abc >/dev/null
probe key enter >/dev/null
check "Enter with letters in the field: the integer message" \
  "box caption=\"Velbo7TInfo\" text=\"Please enter an integer.\" icon=yes" box
probe close >/dev/null
check "... and the dialog stays" 'nobox' nobox 500
probe type 5 >/dev/null
probe key enter >/dev/null
check "Enter with a number closes the dialog" 'gone' gone 30000
expect_exit "the program ends with exit code 0"

# ---- more runs: Esc and the close box close whatever the field holds -------------------------
start_app
check "the dialog comes up again" "$up" dialog
probe type abc >/dev/null
probe key esc >/dev/null
check "Esc closes the dialog at once, even with letters in the field" 'gone' gone 30000
expect_exit "the program ends with exit code 0 after Esc"

start_app
check "the dialog comes up a third time" "$up" dialog
probe type abc >/dev/null
probe close-box >/dev/null
check "the close box closes the dialog at once, even with letters in the field" 'gone' gone 30000
expect_exit "the program ends with exit code 0 after the close box"

# ---- the title comes from the executable's file name ------------------------------------------
copy="$work/Velbo Copy.v2.exe"
cp "$exe" "$copy"
start_app "$copy"
check "the renamed program's dialog comes up" "$up" dialog
press "a renamed program takes its title from its file name" 9 \
  'Velbo Copy.v2|Ошибка при открытии последовательного порта !|no'
probe key esc >/dev/null
check "the renamed program closes with Esc" 'gone' gone 30000
expect_exit "the renamed program ends with exit code 0"
rm -f "$copy"

say ""
say "dialog-e2e: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
