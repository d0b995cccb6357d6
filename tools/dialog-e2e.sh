#!/usr/bin/env bash
# End-to-end test of Velbo7TInfo.exe's dialogs: the program runs under Wine (either build: the
# i686 one through wine32) on a private Xvfb display, virtual registers sit on COM ports, and
# probe.exe (a Win32 program of the same build, in the same Wine session) works the dialog as a
# user would and reports what it sees, against the dialogs' templates in the program file. Each
# answer is compared here. CTest runs each run of the program as a test of its own, with the
# display, the Wine prefix and the registers as their fixture (tests/e2e/CMakeLists.txt).
#
# Usage: tools/dialog-e2e.sh WORK start SIM                  the display, the Wine prefix and the
#                                                            registers, left running
#        tools/dialog-e2e.sh WORK stop                       ends them
#        tools/dialog-e2e.sh WORK RUN APP PROBE ARTIFACTS    one run of the program
#   WORK       a folder for the display, the Wine prefix and the logs (RUN.log)
#   SIM        the Linux velbo7t-sim
#   RUN        main: everything the dialog does, then Enter closes it; esc, close-box: they close
#              it whatever the field holds; renamed: a copy under another name
#   APP        Velbo7TInfo.exe          PROBE      probe.exe of the same build
#   ARTIFACTS  where the screenshots go (dialog, result box, About box, system menu)
# Prints each step as it passes; the first step that fails ends the run with exit code 1 and what
# it saw.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() {
  sed -n '2,/^set /s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
  exit 2
}
[[ $# -ge 2 ]] || usage
work=$1
what=$2
expected_dir=$root/tests/e2e
mkdir -p "$work"

# A Wine prefix of this test's own (its window settings), so other Wine tests may run beside it.
wdir=$work/wine
w() { "$root/tools/wine/wine.sh" "$wdir" "$@"; }
prefix=$wdir/prefix

log=$work/$what.log
: >"$log"
say() { echo "$*" | tee -a "$log"; }
pass() { say "ok   $1"; }
# fail NAME [LINE...]: the run ends here.
fail() {
  say "FAIL $1"
  shift
  local line
  for line in "$@"; do say "     $line"; done
  exit 1
}

# ---- the fixture: display, Wine prefix, registers ---------------------------------------------
# Is PID the Xvfb this fixture started? (A reused pid is someone else's.)
is_xvfb() { [[ -n "$1" ]] && tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" | grep -q '^Xvfb '; }

stop() {
  local n pid
  if [[ -f "$work/registers" ]]; then
    while read -r n; do w unregister "$n"; done <"$work/registers"
    rm -f "$work/registers"
  fi
  w stop
  pid=$(cat "$work/xvfb.pid" 2>/dev/null)
  if is_xvfb "$pid"; then
    kill "$pid"
    for ((i = 0; i < 50; i++)); do
      is_xvfb "$pid" || break
      sleep 0.1
    done
  fi
  rm -f "$work/xvfb.pid" "$work/display"
}

# register N OPTIONS...: a virtual register on COMN.
register() {
  local n=$1
  shift
  echo "$n" >>"$work/registers"
  w register "$n" "$sim" "$work/com$n.requests" "$@"
}

# register_scenario N NAME: the register of scenario NAME (tests/support/scenarios.txt: NAME COM
# LOCALE OPTIONS...) on COMN of this test's own Wine. Fails when the file has no such row.
register_scenario() {
  local options
  options=$(awk -v name="$2" '$1 == name { $1 = $2 = $3 = ""; print; found = 1 }
                              END { exit !found }' "$root/tests/support/scenarios.txt") || return 1
  # shellcheck disable=SC2086 # the options are words
  register "$1" $options
}

# kkm_of NAME: the KKM number scenario NAME's register is given (its --kkm).
kkm_of() {
  awk -v name="$1" '$1 == name { for (i = 4; i < NF; i++) if ($i == "--kkm") print $(i + 1) }' \
    "$root/tests/support/scenarios.txt"
}

start() {
  sim=${1:?usage: dialog-e2e.sh WORK start SIM}
  # Whatever an earlier run left behind.
  stop
  # Xvfb takes the first free display itself and tells which (-displayfd): other sessions may run
  # displays of their own. No tie to this script's output: CTest waits for this test alone.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" </dev/null \
    >"$work/xvfb.log" 2>&1 &
  echo $! >"$work/xvfb.pid"
  for ((i = 0; i < 200; i++)); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  DISPLAY=:$(head -n 1 "$work/display" 2>/dev/null)
  export DISPLAY
  for ((i = 0; i < 200; i++)); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $DISPLAY"
  pass "Xvfb on $DISPLAY"

  w init || fail "cannot set up the Wine prefix $prefix"
  # No window manager runs on the display: Wine draws the title bars itself, so that captions
  # show in the screenshots. A setting of this test's own prefix, not of the program.
  w run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >>"$log" 2>&1 ||
    fail "the prefix's window setting"
  pass "the Wine prefix $prefix"

  # COM5 a v3.02 register; COM6 one that answers only at a speed the program never uses; COM7
  # one at 57600 baud only; COM8 a KKM number with a zero byte in it; COM9 nothing at all.
  register_scenario 5 Plain || fail "virtual register on COM5"
  register_scenario 6 SilentLine || fail "virtual register on COM6"
  register_scenario 7 Only57600 || fail "virtual register on COM7"
  register_scenario 8 ZeroInNumber || fail "virtual register on COM8"
  register_scenario 9 NoPeer || fail "nothing on COM9"
  pass "the registers on COM5 to COM9"
}

# ---- a run's helpers -----------------------------------------------------------------------------
app_pid=
program=

# The processes of the run's program in this test's prefix: its Wine loader and, for a 32-bit
# program, the emulator that runs it.
app_processes() {
  local proc name
  name=$(basename "$program")
  for proc in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$proc/cmdline" | grep -qF "$name" || continue
    tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qx "WINEPREFIX=$prefix" || continue
    echo "${proc#/proc/}"
  done
}

# The run's program is ended however the run ends; once it has ended by itself, nothing is left.
# Only its own processes: the prefix's server and services stay up for the next run.
end_app() {
  [[ -n "$app_pid" ]] || return 0
  local pids
  pids=$(app_processes)
  # shellcheck disable=SC2086  # one pid a word
  kill $pids "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}

# probe ARGS...: the probe's output; its exit code is the probe's. It compares the dialogs with the
# templates of the program under test; each of its waits ends as soon as what it waits for
# happens, or after 60 s.
probe() {
  VELBO_DIALOG_PROGRAM=$(w winpath "$program") WINE_RUN_TIMEOUT=240 w test "$probe_exe" "$@" \
    2>>"$log"
}

# act WHAT PROBE-ARGS...: an action whose effect a later step checks; the probe must have done it.
act() {
  local what=$1 out
  shift
  out=$(probe "$@") || fail "$what" "probe $*" "got: $out"
}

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
  local pid fd
  for pid in $(app_processes); do
    for fd in /proc/"$pid"/fd/*; do
      [[ "$(readlink "$fd" 2>/dev/null)" == "$1" ]] && return 0
    done
  done
  return 1
}

# start_app NAME PATTERN [EXE]: the program under test, or a copy of it; the step NAME sees its
# dialog come up (`probe dialog` matching PATTERN) before anything is done to it: a Wine program
# takes seconds to show it, more on a busy machine.
start_app() {
  local name=$1 pattern=$2
  program=${3:-$exe}
  # It lives as long as its run of steps, which a loaded machine makes longer than wine.sh's
  # usual limit of a program's run; CTest's time-out of the test bounds it.
  # exec: the pid is wine.sh's, then the time-out's that runs Wine, so a kill reaches the program.
  (cd "$work" && WINE_RUN_TIMEOUT=3600 exec "$root/tools/wine/wine.sh" "$wdir" run "$program") \
    >>"$log" 2>&1 &
  app_pid=$!
  check "$name" "$pattern" dialog
}

# expect_exit NAME: the program must end within 60 s, with exit code 0.
expect_exit() {
  local i rc
  for ((i = 0; i < 600; i++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$1" "still running after 60 s"
  wait "$app_pid"
  rc=$?
  app_pid=
  [[ $rc -eq 0 ]] || fail "$1" "exit code $rc"
  pass "$1"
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
    out=$(probe close) || bad+=("the box did not close: $out")
  done
  out=$(probe nobox 500) || bad+=("one box too many: $out")
  if [[ ${#bad[@]} -eq 0 ]]; then pass "$name"; else fail "$name" "${bad[@]}"; fi
}

identified="Информация|Номер ККМ $(kkm_of Plain)\\nВерсия ККМ 3.02|no"
# shellcheck source=../tests/support/headlines.sh
. "$root/tests/support/headlines.sh"
link_failed="Velbo7TInfo|$(headline kLinkFailedHeadline)|no" || exit 1
open_failed="Velbo7TInfo|$(headline kOpenFailedHeadline)|no" || exit 1
not_integer='Velbo7TInfo|Please enter an integer.|yes'
up='dialog class=#32770 *'

# ---- the runs ------------------------------------------------------------------------------------
# Everything the dialog does, then Enter closes it.
run_main() {
  start_app "main dialog comes up: its class, styles, caption and size as Wine shows them" \
    'dialog class=#32770 style=template+0x04000004 exstyle=template+0x00010101 caption=template
dialog size=template base=*'
  screenshot dialog.png
  check_file "main dialog's controls" "$expected_dir/main-dialog.expected" controls
  check "at start the field shows 0, has the focus, up-down range 0..100" \
    'state field="0" focus=1000 selection=0,1 range=0..100 *' state
  act "Tab" key tab
  check "Tab goes from the field to the button" 'state field="0" focus=1003 *' state
  act "Tab" key tab
  check "Tab goes from the button back to the field" 'state field="0" focus=1000 *' state
  check "up-down wraps: up on 100 gives 0, down on 0 gives 100" \
    'spin up-from-100="0" down-from-0="100" up-from-7="8"' spin

  press "the field as it starts, 0: COM0 cannot be opened" - "$open_failed"

  # The identified register, with a picture of the result box and the port held open meanwhile.
  check "COM5: the register's number and version, caption Информация" \
    "box caption=\"Информация\" text=\"Номер ККМ $(kkm_of Plain)\\nВерсия ККМ 3.02\" icon=no" press 5
  screenshot result-box.png
  local pty5 i
  pty5=$(readlink "$prefix/dosdevices/com5")
  app_holds "$pty5" ||
    fail "the port stays open while the result is shown" "$pty5 is not open in Velbo7TInfo.exe"
  pass "the port stays open while the result is shown"
  act "close the result box" close
  # Wine takes a moment to tear the box down before MessageBox returns and the check ends.
  for ((i = 0; i < 300; i++)); do
    app_holds "$pty5" || break
    sleep 0.1
  done
  app_holds "$pty5" && fail "the port is closed once the box is closed" "$pty5 still open after 30 s"
  pass "the port is closed once the box is closed"

  press "COM6: register deaf at 9600 and 57600 -> link failure" 6 "$link_failed"
  press "COM7: register at 57600 only -> identified on the second try" 7 \
    "Информация|Номер ККМ $(kkm_of Only57600)\\nВерсия ККМ 3.02|no"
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
  press "an empty field: the integer message, then the check on COM5" '' "$not_integer" \
    "$identified"
  press "beyond the range of int: the integer message, then COM5" 2147483648 \
    "$not_integer" "$identified"
  press "a sign alone is no integer" '+' "$not_integer" "$identified"
  press "digits with a letter after them are no integer" 5x "$not_integer" "$identified"

  # The About box, from the system menu's command, closed by Esc and by OK.
  check_file "About box from the system menu command" "$expected_dir/about-box.expected" about open
  screenshot about.png
  check "Esc closes the About box" 'about closed main-enabled=yes' about-close esc
  act "open the About box" about open
  check "OK closes the About box" 'about closed main-enabled=yes' about-close ok

  # The system menu: its last item opens the About box. Another process cannot read the menu
  # under Wine, so it is worked from the keyboard like a user would, and pictured (sysmenu.png
  # shows the separator and "About Velbo7TInfo..."). Its access key cannot be tried here: Wine
  # puts an "About Wine" item with the same key A into every system menu, and that one comes first.
  act "open the system menu" sysmenu open
  screenshot sysmenu.png
  act "choose the system menu's last item" sysmenu last
  check "the system menu's last item opens the About box" \
    'about class=#32770 *caption=template*' about show
  act "close the About box" about-close ok

  # Enter is OK: it does not close while the field holds no integer, and closes once it does.
  act "type letters" type abc
  act "Enter" key enter
  check "Enter with letters in the field: the integer message" \
    "box caption=\"Velbo7TInfo\" text=\"Please enter an integer.\" icon=yes" box
  act "close the message" close
  check "... and the dialog stays" 'nobox' nobox 500
  act "type a number" type 5
  act "Enter" key enter
  check "Enter with a number closes the dialog" 'gone' gone 30000
  expect_exit "the program ends with exit code 0"
}

# Esc closes the dialog at once, whatever the field holds.
run_esc() {
  start_app "the dialog comes up" "$up"
  act "type letters" type abc
  act "Esc" key esc
  check "Esc closes the dialog at once, even with letters in the field" 'gone' gone 30000
  expect_exit "the program ends with exit code 0 after Esc"
}

# So does the close box.
run_close_box() {
  start_app "the dialog comes up" "$up"
  act "type letters" type abc
  act "the close box" close-box
  check "the close box closes the dialog at once, even with letters in the field" 'gone' gone 30000
  expect_exit "the program ends with exit code 0 after the close box"
}

# The title comes from the executable's file name.
run_renamed() {
  local copy="$work/Velbo Copy.v2.exe"
  cp "$exe" "$copy" || fail "a copy of $exe"
  start_app "the renamed program's dialog comes up" "$up" "$copy"
  press "a renamed program takes its title from its file name" 9 \
    'Velbo Copy.v2|Ошибка при открытии последовательного порта !|no'
  act "Esc" key esc
  check "the renamed program closes with Esc" 'gone' gone 30000
  expect_exit "the renamed program ends with exit code 0"
  rm -f "$copy"
}

case "$what" in
  start) start "${3:-}" ;;
  stop) stop ;;
  main | esc | close-box | renamed)
    [[ $# -eq 5 ]] || usage
    exe=$3
    probe_exe=$4
    artifacts=$5
    mkdir -p "$artifacts"
    [[ -s "$work/display" && -f "$work/registers" ]] ||
      fail "no display or registers in $work: the fixture test dialog.start makes them"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    trap end_app EXIT
    trap 'exit 130' INT TERM
    "run_${what//-/_}"
    ;;
  *) usage ;;
esac
