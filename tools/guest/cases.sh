# shellcheck shell=sh
# The guest's cases, sourced by /init with the results channel on descriptor 3. Each record's name
# is what tests/guest/GuestTest.cpp looks up. ttyS1 starts on the 9600 register; the host swaps
# its backend when asked. ttyUSB0 has a 9600 register, ttyUSB1 one that answers only at 57600,
# ttyUSB2 nothing behind it.
CHECK=/bin/velbo7t-check

# run NAME [guest-helper options] -- PROGRAM ARGS...: one case, its record to the host.
run() { guest-helper run "$@" >&3; }
# ask WHAT: the host changes something and says "done".
ask() {
  echo "{\"request\": \"$1\"}" >&3
  read -r reply <&3
  [ "$reply" = "done" ] || echo "init: the host answered '$reply' to $1"
}
# bg NAME ...: a case in the background; its record waits in /results until collect.
bg() {
  name=$1
  shift
  guest-helper run "$name" "$@" >"/results/$name.json" &
}
collect() {
  wait
  cat /results/*.json >&3
  rm -f /results/*.json
}

run boot.uname -- /bin/uname -r
run boot.cmdline -- /bin/cat /proc/cmdline
run sysfs.console -- /bin/cat /sys/class/tty/console/active

# --- the list, from the kernel's own sysfs --------------------------------------------------------
run list.json -- $CHECK --list --json
run list.text -- $CHECK --list

# --- ttyS1 (8250): at 9600, with the line's settings before and after -----------------------------
# Settings of its own first, so that "put back" cannot pass by the port's defaults.
run stty.set -- /bin/stty -F /dev/ttyS1 4800 cs7 parenb -echo
run stty.before -- /bin/stty -F /dev/ttyS1 -a
run ttyS1.9600 -- $CHECK --json --trace /dev/ttyS1
run stty.after -- /bin/stty -F /dev/ttyS1 -a

ask "ttyS1 57600"
run ttyS1.57600 -- $CHECK --json --trace /dev/ttyS1

ask "ttyS1 silent"
run ttyS1.silent -- $CHECK --json --trace /dev/ttyS1
run ttyS1.silent.text -- $CHECK --encoding utf-8 /dev/ttyS1
# DTR and RTS as the driver sets them, in QEMU's trace on the host: a second descriptor in the
# guest cannot see them unchanged (every open of a Linux serial port raises both).
ask "mark ttyS1.lines"
run ttyS1.lines -- $CHECK --json /dev/ttyS1
ask "end ttyS1.lines"

# --- a loopback on the line: what the 8250 sends comes back ----------------------------------------
ask "ttyS1 echo"
run ttyS1.echo -- $CHECK --json /dev/ttyS1
ask "ttyS1 silent"

# --- exclusive use on a real driver ---------------------------------------------------------------
# The first check is stopped while it holds the port, so that the others meet it whatever their
# own start-up costs under emulation; it goes on afterwards.
bg excl.first -- $CHECK --json /dev/ttyS1
first=$(guest-helper wait-open /dev/ttyS1)
# Past its set-up: the lock file is taken before the line is made exclusive.
guest-helper wait-exclusive /dev/ttyS1 || echo "guest: the first check never made ttyS1 exclusive" >&2
kill -STOP "$first"
run excl.root -- $CHECK --json /dev/ttyS1
run excl.user --uid 1000 -- $CHECK --json /dev/ttyS1
kill -CONT "$first"
collect

# --- break on a socket-backed 8250 port: the driver's counters and the check's trace --------------
ask "ttyS1 telnet"
run break.before -- /bin/guest-helper icount /dev/ttyS1
bg break.check -- $CHECK --json --trace /dev/ttyS1
guest-helper wait-open /dev/ttyS1 >/dev/null
# The break once the check's first request has reached the host (host.py waits for it), after the
# set-up that takes the driver's counts the check's are told against.
guest-helper wait-exclusive /dev/ttyS1 || echo "guest: the check never made ttyS1 exclusive" >&2
ask break
collect
run break.after -- /bin/guest-helper icount /dev/ttyS1
ask "ttyS1 9600"

# --- the FTDI adapters ----------------------------------------------------------------------------
run ttyUSB0.9600 -- $CHECK --json --trace /dev/ttyUSB0
run ttyUSB1.57600 -- $CHECK --json --trace /dev/ttyUSB1
run ttyUSB2.silent -- $CHECK --json --trace /dev/ttyUSB2
ask "mark ttyUSB2.lines"
run ttyUSB2.lines -- $CHECK --json /dev/ttyUSB2
ask "end ttyUSB2.lines"

# --- the scan of every listed port, then with ttyS1 held by another program -----------------------
run scan.all -- $CHECK --scan --json
guest-helper hold /dev/ttyS1 &
holder=$!
guest-helper wait-open /dev/ttyS1 >/dev/null
run holder.pid -- /bin/echo $holder
run holder.list -- $CHECK --list --json
run holder.check -- $CHECK --json /dev/ttyS1
run holder.text -- $CHECK --encoding utf-8 /dev/ttyS1
run holder.scan -- $CHECK --scan --json
# The cu/minicom convention on a real driver's port: a living owner's lock file makes the port busy;
# a dead owner's is taken over and gone again after the check.
mkdir -p /var/lock
printf '%10d\n' "$holder" >/var/lock/LCK..ttyUSB0
run lock.live -- $CHECK --json /dev/ttyUSB0
printf '%10d\n' 999999 >/var/lock/LCK..ttyUSB0
run lock.stale -- $CHECK --json /dev/ttyUSB0
run lock.after -- /bin/ls /var/lock
kill $holder
wait $holder 2>/dev/null

# --- the adapter unplugged in the middle of a check -----------------------------------------------
# As text in Windows-1251 the check converts nothing: the static program's first conversion
# loads glibc's converter, 0.1-0.4 s under emulation, which is not the check's own time.
ask "arm unplug usb2"
bg unplug.check -- $CHECK --trace --encoding cp1251 /dev/ttyUSB2
read -r reply <&3 # "unplugged": the host did so when the check's first request came
collect
run unplug.list -- $CHECK --list --json

# --- a check that waits for an adapter to be plugged in -------------------------------------------
# The host plugs one in once the waiting program listens to the kernel's events (its uevent socket
# in /proc/net/netlink: protocol 15, a port id of its own, group 1), so that the plug cannot come
# before the wait. Of the kernel's own socket the port id is 0.
# within COMMAND...: asks COMMAND every 0.05 s until it succeeds; gives up after 30 s, the longest
# wait the cases give a program, so that an event that never comes fails its cases, not the boot.
within() {
  tries=600
  until "$@"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "init: gave up waiting for: $*"
      return 1
    fi
    sleep 0.05
  done
}
listens() {
  awk '$2 == 15 && $3 != 0 && $4 == "00000001" { found = 1 } END { exit !found }' /proc/net/netlink
}
listening() { within listens; }
# The ttyUSB devices there are, and waiting until they are other than (not) or as (back) before.
ttyusb() { echo /dev/ttyUSB*; }
other_than() { [ "$(ttyusb)" != "$1" ]; }
as_before() { [ "$(ttyusb)" = "$1" ]; }
until_not() { within other_than "$1"; }
until_back() { within as_before "$1"; }

before=$(ttyusb)
bg wait.plugged --timeout 40 -- $CHECK --wait 30 --json
listening
ask "plug usb3"
collect
ask "unplug usb3"
until_back "$before"

# Plugged in and taken away before its check: the check waits a minute for the port to settle, the
# host unplugs it once its device is there.
bg wait.gone --timeout 40 -- /bin/env VELBO7T_TEST_SETTLE_MS=60000 $CHECK --wait 30
listening
ask "plug usb4"
until_not "$before"
# While it waits for the port to settle, nothing has the port open.
for p in $(ttyusb); do case " $before " in *" $p "*) ;; *) port=$p ;; esac; done
run wait.gone.unopened -- /bin/guest-helper wait-open "$port" 1
ask "unplug usb4"
collect

# Nothing plugged in.
run wait.none -- $CHECK --wait 1
