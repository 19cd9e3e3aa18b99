#!/usr/bin/env bash
# run-case.sh CASE WORKDIR SOURCE_DIR VM_KEYBOARD VM_HID_HOST BLUETOOTH_SETUP
# Boots the BlueZ VM test for one case under qemu (software emulation: this machine's KVM
# cannot boot a stock kernel) and checks what the kernel's HID host saw. Exit 77 (skipped)
# only when qemu is not installed.
set -euo pipefail
qemu=$(command -v qemu-system-x86_64 || true)
if [ -z "$qemu" ]; then
  echo "qemu-system-x86_64 is not installed: the BlueZ VM test is skipped"
  exit 77
fi
case_name=$1 work=$2 source=$3 keyboard=$4 host=$5 setup=$6
here=$(dirname "$0")

# The newest kernel package whose modules are installed.
kver=
for image in $(ls -v /boot/vmlinuz-* 2>/dev/null); do
  v=${image#/boot/vmlinuz-}
  [ -d "/lib/modules/$v/kernel" ] && kver=$v
done
[ -n "$kver" ] || { echo "no kernel image with modules in /boot and /lib/modules (package linux-image-amd64)"; exit 1; }

mkdir -p "$work"
# Cases run in parallel; the first one makes the kernel and the initramfs, again whenever one of
# their inputs changed.
(
  flock 9
  if [ ! -s "$work/vmlinux-$kver" ]; then "$here/extract-vmlinux.sh" "/boot/vmlinuz-$kver" "$work/vmlinux-$kver"; fi
  stale=0
  [ -s "$work/initramfs.cpio" ] || stale=1
  for input in "$keyboard" "$host" "$setup" /etc/bluetooth/main.conf /lib/systemd/system/bluetooth.service "$here/init.sh" "$here/make-initramfs.sh" "$source"/Resources/Agent/*.plist; do
    [ "$input" -nt "$work/initramfs.cpio" ] && stale=1
  done
  if [ $stale = 1 ]; then
    "$keyboard" layout "$work/layout-de"
    "$here/make-initramfs.sh" "$work/initramfs.cpio" "$kver" "$here/init.sh" "$source/Resources/Agent" "$work/layout-de" "$keyboard" "$host" "$setup"
  fi
) 9>"$work/image.lock"

log="$work/$case_name.log"
timeout 240 "$qemu" -accel tcg -smp 2 -m 1024 -nographic -nic none -no-reboot -kernel "$work/vmlinux-$kver" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 no_timer_check quiet morvala.case=$case_name" </dev/null >"$log" 2>&1 || true
tr -d '\r' <"$log" >"$log.txt"

fail() {
  echo "BlueZ VM case '$case_name': $1"
  echo "---- VM console ($log.txt)"
  cat "$log.txt"
  exit 1
}
grep -q '^RESULT status 0$' "$log.txt" || fail "the case did not end with status 0"
# Every case but the input plugin's runs bluetoothd as the helper's drop-in starts it, on BlueZ's
# own main.conf with the helper's one line.
if [ "$case_name" != plugin ]; then
  grep -q '^BLUETOOTHD /usr/libexec/bluetooth/bluetoothd --noplugin=input$' "$log.txt" || fail "bluetoothd did not run as the helper's drop-in starts it"
  grep -q '^DeviceID = false in \[General\] of /etc/bluetooth/main.conf: in place$' "$log.txt" || fail "the helper did not switch the Device ID record off"
fi

case "$case_name" in
  outgoing | incoming)
    # "Hallo @Welt" and Return on a German layout: Shift for the capitals, AltGr (right Alt)
    # for @. evdev codes: H 35, a 30, l 38, o 24, space 57, q 16, W 17, e 18, t 20, Return 28;
    # left Shift 42, right Alt 100.
    expected=$'HOST press 35 42\nHOST press 30\nHOST press 38\nHOST press 38\nHOST press 24\nHOST press 57\nHOST press 16 100\nHOST press 17 42\nHOST press 18\nHOST press 38\nHOST press 20\nHOST press 28'
    actual=$(grep '^HOST press' "$log.txt" || true)
    [ "$actual" = "$expected" ] || fail "the host read other keys than typed:"$'\n'"$actual"
    grep -Eq '^HOST security [2-4]$' "$log.txt" || fail "the link's security level is below medium"
    grep -q '^HOST handshake 0x00$' "$log.txt" || fail "SET_PROTOCOL did not get one HANDSHAKE SUCCESSFUL byte"
    ;;
  release)
    # Set up while it ran: the keyboard took the ports that bluetoothd let go of, and the host's
    # own connection reached it (the keys themselves are the incoming case's).
    [ "$(grep -c '^bluetoothd let go of the HID ports: hosts can connect to this keyboard by themselves.$' "$log.txt")" = 1 ] ||
      fail "the keyboard did not say once that it took the HID ports"
    grep -q '^HOST handshake 0x00$' "$log.txt" || fail "the host's connection did not reach the keyboard"
    grep -q '^HOST keyboard attached$' "$log.txt" || fail "the kernel's HID host did not attach the keyboard"
    ;;
  media)
    # The consumer report through the kernel's HID host: volume up 115, volume down 114, mute
    # 113, play/pause 164, back 158, home 172, then next track 163, held as the connection
    # ends. Its release here may be the kernel's own as the device leaves; the agent's release
    # report is checked against morvala-host, which keeps what it is told.
    expected=$'HOST press 115\nHOST press 114\nHOST press 113\nHOST press 164\nHOST press 158\nHOST press 172\nHOST press 163'
    actual=$(grep '^HOST press' "$log.txt" || true)
    [ "$actual" = "$expected" ] || fail "the host read other media keys than pressed:"$'\n'"$actual"
    expected=$'HOST release 115\nHOST release 114\nHOST release 113\nHOST release 164\nHOST release 158\nHOST release 172\nHOST release 163'
    actual=$(grep '^HOST release' "$log.txt" || true)
    [ "$actual" = "$expected" ] || fail "the host did not see each media key released:"$'\n'"$actual"
    ;;
  power)
    # Off and on by hand, then off as bluetoothd stops and on as the new one takes the adapter up.
    power=$(grep '^The Bluetooth controller was switched' "$log.txt" | tr '\n' ' ')
    [ "$power" = "The Bluetooth controller was switched off. The Bluetooth controller was switched on. The Bluetooth controller was switched off. The Bluetooth controller was switched on. " ] ||
      fail "the controller's power was not followed: $power"
    expected=$'HOST started 0x000540\nHOST powered-on 0x000540\nHOST bluetoothd-restarted 0x000540'
    actual=$(grep '^HOST ' "$log.txt" || true)
    [ "$actual" = "$expected" ] || fail "the class of device is not the keyboard's (major 0x05, minor 0x40) throughout:"$'\n'"$actual"
    ;;
  absent)
    grep -q "^'00-aa-01-05-00-05' does not answer: it is out of range or its Bluetooth is off.$" "$log.txt" || fail "no sentence for a host out of range"
    grep -q '^Failed to connect to VM host (0xe00002d6)$' "$log.txt" || fail "the failed connection was not logged"
    ! grep -q '^Unable to close the link' "$log.txt" || fail "closing a link that never came up was taken for a failure"
    ;;
  plugin)
    [ "$(grep -c "^bluetoothd's input plugin holds the HID ports, so hosts cannot connect to this keyboard by themselves until \"Let devices connect to this keyboard by themselves\" is switched on in Morvala Preferences (General); connecting from the menu still works.$" "$log.txt")" = 1 ] ||
      fail "the keyboard did not say once that the input plugin holds the ports"
    grep -q '^Morvala agent launched.$' "$log.txt" || fail "the keyboard did not run on"
    ! grep -q '^VM keyboard alert: Failed' "$log.txt" || fail "the keyboard showed an error"
    ;;
  unprivileged)
    grep -q "^Cannot listen for HID channels on PSM 0x11: the agent lacks the CAP_NET_BIND_SERVICE capability; give it with setcap as the README's Bluetooth section says.$" "$log.txt" ||
      fail "the missing CAP_NET_BIND_SERVICE was not named"
    grep -q '^VM keyboard alert: Failed to register for L2CAP channel open notifications for HID Control$' "$log.txt" ||
      fail "no error alert for the ports that could not be bound"
    ;;
  noadmin)
    grep -q "^Cannot set the keyboard class of device: the agent lacks the CAP_NET_ADMIN capability; give it with setcap as the README's Bluetooth section says.$" "$log.txt" ||
      fail "the missing CAP_NET_ADMIN was not named"
    grep -q '^Morvala agent launched.$' "$log.txt" || fail "the keyboard did not run on"
    ;;
  pnp)
    grep -q '^HOST pnp vendor 0x1209 product 0x0001 source 0x0002$' "$log.txt" || fail "the first PnP record is not the keyboard's"
    ;;
esac
echo "BlueZ VM case '$case_name' passed"
