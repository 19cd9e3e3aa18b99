#!/usr/bin/env bash
# make-initramfs.sh OUT KERNEL_VERSION INIT RESOURCES LAYOUT PROGRAM...
# An uncompressed newc initramfs for the BlueZ VM test, made of this machine's Debian files:
# busybox, the Bluetooth, HIDP and evdev kernel modules, dbus-daemon, bluetoothd with bluez's
# main.conf and unit, btvirt and btmgmt, the given programs, and every shared library they load.
set -euo pipefail
out=$1 kver=$2 init=$3 resources=$4 layout=$5
shift 5
modules=/lib/modules/$kver
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,run/dbus,tmp,etc/bluetooth,etc/morvala,etc/systemd/system,var/lib/bluetooth,lib/modules,lib/systemd/system,res}

cp /bin/busybox "$root/bin/busybox"
for applet in sh mount insmod sleep cat sed grep tr head tail poweroff echo mkdir ls kill pidof timeout dmesg seq; do
  ln -s busybox "$root/bin/$applet"
done

copy() {  # a file and, for programs, the libraries it loads
  mkdir -p "$root$(dirname "$1")"
  cp -L "$1" "$root$1"
  ldd "$1" 2>/dev/null | grep -o '/[^ ]*' | while read -r lib; do
    [ -e "$root$lib" ] || { mkdir -p "$root$(dirname "$lib")"; cp -L "$lib" "$root$lib"; }
  done
}
for program in /usr/bin/dbus-daemon /usr/libexec/bluetooth/bluetoothd /usr/bin/btvirt /usr/bin/btmgmt; do copy "$program"; done
ln -s /usr/libexec/bluetooth/bluetoothd "$root/bin/bluetoothd"
for program in "$@"; do
  program=$(realpath "$program")
  copy "$program"
  strip --strip-debug "$root$program"  # a smaller image boots sooner
  ln -s "$program" "$root/bin/$(basename "$program")"
done
resources=$(realpath "$resources")
cp "$resources"/*.plist "$root/res/"
cp "$layout" "$root/res/layout"

# Kernel modules with their dependencies first, in the order modules.dep gives.
: >"$root/etc/morvala/modules"
load() {
  local path deps dep
  path=$(find "$modules/kernel" -name "$1.ko*" | head -n1)
  [ -n "$path" ] || { echo "module $1 not found in $modules" >&2; exit 1; }
  path=${path#"$modules"/}
  grep -qx "$path" "$root/etc/morvala/modules" && return 0
  deps=$(sed -n "s|^$path: *||p" "$modules/modules.dep")
  for dep in $(echo "$deps" | tr ' ' '\n' | tac); do
    grep -qx "$dep" "$root/etc/morvala/modules" || { echo "$dep" >>"$root/etc/morvala/modules"; copyModule "$dep"; }
  done
  echo "$path" >>"$root/etc/morvala/modules"
  copyModule "$path"
}
copyModule() {
  mkdir -p "$root/lib/modules/$(dirname "$1")"
  case "$1" in
    *.xz) xz -dc "$modules/$1" >"$root/lib/modules/${1%.xz}" ;;
    *) cp "$modules/$1" "$root/lib/modules/$1" ;;
  esac
}
for module in bluetooth hci_vhci hidp hid-generic evdev; do load "$module"; done
sed -i 's/\.xz$//' "$root/etc/morvala/modules"

cat >"$root/etc/morvala/system-bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
# BlueZ's own main.conf and unit, as the bluez package installs them; the image's /init lets
# morvala-bluetooth-setup change them.
cp /etc/bluetooth/main.conf "$root/etc/bluetooth/main.conf"
cp /lib/systemd/system/bluetooth.service "$root/lib/systemd/system/bluetooth.service"
echo "root:x:0:0:root:/:/bin/sh" >"$root/etc/passwd"
echo "root:x:0:" >"$root/etc/group"
echo 0123456789abcdef0123456789abcdef >"$root/etc/machine-id"

cp "$init" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio --quiet -o -H newc) >"$out.part"
mv "$out.part" "$out"
