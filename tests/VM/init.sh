#!/bin/sh
# /init of the BlueZ VM test: two virtual controllers (btvirt), bluetoothd as
# morvala-bluetooth-setup's drop-in starts it (without its input plugin) on BlueZ's main.conf with
# the helper's change (no Device ID record of bluetoothd's own), the keyboard on hci0 and the kernel's HID host on hci1; one case per boot, named on
# the kernel command line (morvala.case=...). Lines starting "HOST " and "RESULT " are the
# case's findings.
/bin/busybox mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
export PATH=/bin:/usr/bin:/usr/sbin

finish() {
  for log in keyboard host bluetoothd btvirt; do
    [ -e /tmp/$log.log ] && { echo "--- $log"; cat /tmp/$log.log; }
  done
  echo "---"
  echo "RESULT $1"
  poweroff -f
}

case_name=$(sed -n 's/.*morvala\.case=\([a-z]*\).*/\1/p' /proc/cmdline)
text='Hallo @Welt\n'

for module in $(cat /etc/morvala/modules); do
  insmod "/lib/modules/$module" || finish "insmod $module failed"
done

waitFor() {  # seconds, command...
  local n=$1
  shift
  for _ in $(seq $((n * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
address() { btmgmt -i "$1" info | sed -n 's/^[[:space:]]*addr \([0-9A-F:]*\).*/\1/p'; }
connectable() { btmgmt -i hci0 connectable on && btmgmt -i hci1 connectable on; }

dbus-daemon --config-file=/etc/morvala/system-bus.conf --fork || finish "no system bus"
btvirt -B -l2 >/tmp/btvirt.log 2>&1 &
waitFor 10 test -e /sys/class/bluetooth/hci1 || finish "btvirt made no controllers"
connectable >/dev/null
# A class of bluetoothd's own, which it writes again when the adapter powers on.
[ "$case_name" = power ] && sed -i '/^\[General\]$/a Class = 0x00010c' /etc/bluetooth/main.conf
# The command of bluetooth.service, as the helper's drop-in has it; BlueZ's as it comes for the
# input plugin's case. The root is the real one, and there is no systemd to restart.
command=$(sed -n 's/^ExecStart=\(..*\)$/\1/p' /lib/systemd/system/bluetooth.service | tail -n1)
setUp() {
  MORVALA_SYSROOT=/ morvala-bluetooth-setup enable || finish "morvala-bluetooth-setup enable failed"
  command=$(sed -n 's/^ExecStart=\(..*\)$/\1/p' /etc/systemd/system/bluetooth.service.d/morvala.conf | tail -n1)
  echo "BLUETOOTHD $command"
}
case "$case_name" in plugin | release) ;; *) setUp ;; esac
$command -n -d >/tmp/bluetoothd.log 2>&1 &
# bluetoothd powers each controller when it takes it up, and may set it unconnectable then.
ready() {
  for index in hci0 hci1; do
    btmgmt -i $index info | grep -q "current settings: powered connectable" || { btmgmt -i $index connectable on; return 1; }
  done
}
waitFor 30 ready || finish "bluetoothd did not power both controllers, connectable"
keyboard=$(address hci0)
host=$(address hci1)
echo "keyboard $keyboard host $host"

drop=
runKeyboard() {  # mode
  VM_HOST_LOG=/tmp/host.log vm_keyboard "$1" hci0 "$host" /res /res/layout "$text" $drop >/tmp/keyboard.log 2>&1 &
  keyboardPid=$!
  waitFor 20 grep -q "VM keyboard ready" /tmp/keyboard.log || finish "keyboard did not start"
}

case "$case_name" in
  outgoing | media)
    vm_hid_host listen "$host" "$keyboard" >/tmp/host.log 2>&1 &
    hostPid=$!
    waitFor 10 grep -q "HOST listening" /tmp/host.log || finish "host did not listen"
    runKeyboard "$case_name"
    wait $keyboardPid
    status=$?
    wait $hostPid
    ;;
  incoming)
    runKeyboard incoming
    vm_hid_host connect "$host" "$keyboard" >/tmp/host.log 2>&1
    wait $keyboardPid
    status=$?
    ;;
  pnp)
    runKeyboard serve
    vm_hid_host pnp "$host" "$keyboard" >/tmp/host.log 2>&1
    status=$?
    ;;
  power)
    # The keyboard's class through a power cycle and a restart of bluetoothd, which has one of
    # its own in main.conf.
    runKeyboard serve
    class() { echo "HOST $1 $(btmgmt -i hci0 info | sed -n 's/.* class \(0x[0-9a-f]*\).*/\1/p')"; }
    # The keyboard writes its class as it hears the controller on (the nth time), and again
    # when bluetoothd writes one of its own just after: a few seconds are the bound, not a wait.
    switchedOn() { [ "$(grep -c '^The Bluetooth controller was switched on.$' /tmp/keyboard.log)" -ge "$1" ]; }
    keyboardClass() { btmgmt -i hci0 info | grep -q ' class 0x000540'; }
    waitFor 5 keyboardClass
    class started
    btmgmt -i hci0 power off >/dev/null
    btmgmt -i hci0 power on >/dev/null
    waitFor 20 switchedOn 1 || finish "the keyboard did not hear the controller on again"
    waitFor 5 keyboardClass
    class powered-on
    kill $(pidof bluetoothd)
    waitFor 10 sh -c '! pidof bluetoothd'
    $command -n -d >>/tmp/bluetoothd.log 2>&1 &
    waitFor 30 switchedOn 2 || finish "the keyboard did not hear the controller on under the new bluetoothd"
    waitFor 5 keyboardClass
    class bluetoothd-restarted
    status=0
    ;;
  absent)
    # A host that is not there: the connection is given up, with a sentence saying why.
    host=00:AA:01:05:00:05
    runKeyboard outgoing
    wait $keyboardPid
    [ $? = 2 ] && status=0 || status=1
    ;;
  release)
    # Set up while the keyboard runs: bluetoothd starts again without its input plugin, the
    # keyboard takes the HID ports that the plugin let go of, and the host connects by itself.
    runKeyboard incoming
    waitFor 10 grep -q "input plugin holds the HID ports" /tmp/keyboard.log || finish "the keyboard did not find the ports held"
    setUp
    kill $(pidof bluetoothd)
    waitFor 10 sh -c '! pidof bluetoothd'
    $command -n -d >>/tmp/bluetoothd.log 2>&1 &
    waitFor 20 grep -q "bluetoothd let go of the HID ports" /tmp/keyboard.log || finish "the keyboard did not take the HID ports"
    waitFor 30 ready || finish "bluetoothd did not power both controllers again"
    vm_hid_host connect "$host" "$keyboard" >/tmp/host.log 2>&1
    wait $keyboardPid
    status=$?
    ;;
  plugin)
    # bluetoothd's input plugin holds the HID ports: the keyboard says so once and runs on.
    runKeyboard serve
    sleep 1
    status=0
    ;;
  unprivileged)
    # Without CAP_NET_BIND_SERVICE the ports cannot be bound: the service-registration alert.
    drop=10  # CAP_NET_BIND_SERVICE
    runKeyboard serve
    sleep 1
    status=0
    ;;
  noadmin)
    # Without CAP_NET_ADMIN the class cannot be set: said once, and the keyboard runs on.
    drop=12  # CAP_NET_ADMIN
    runKeyboard serve
    sleep 1
    status=0
    ;;
  *) finish "unknown case '$case_name'" ;;
esac
finish "status $status"
