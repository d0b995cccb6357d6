#!/bin/sh
# The test guest's /init: loads the drivers, then runs every case once, each one's record (a JSON
# line from guest-helper) going to the host over the virtio port "velbo.results". A line
# {"request": ...} asks the host to change something outside the guest (a register's line, a
# plug, a break) and waits for its "done".
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
while read -r m; do insmod "/lib/modules/$m.ko" || echo "init: $m failed"; done </lib/modules/order

# The devices come up asynchronously: the channel and the three USB adapters.
channel=
for _ in $(seq 200); do
  for p in /sys/class/virtio-ports/*; do
    [ "$(cat "$p/name" 2>/dev/null)" = velbo.results ] && channel=/dev/${p##*/}
  done
  [ -n "$channel" ] && [ -e "$channel" ] && [ -e /dev/ttyUSB2 ] && break
  sleep 0.05
done
[ -n "$channel" ] || { echo "init: no results channel"; poweroff -f; }
exec 3<>"$channel"

# A technician's account, with the rights to the ports a dialout member has.
chmod 666 /dev/ttyS1 /dev/ttyUSB* 2>/dev/null

# shellcheck source=tools/guest/cases.sh
. /cases.sh

echo '{"done": true}' >&3
sync
poweroff -f
