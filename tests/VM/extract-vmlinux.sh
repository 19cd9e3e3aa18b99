#!/usr/bin/env bash
# Writes the uncompressed kernel image inside a Debian vmlinuz to $2: the kernel decompresses
# itself from an xz (or gzip or zstd) payload after its boot stub, so the ELF image starts at one
# of those magic numbers. qemu boots the ELF directly through its PVH entry point.
set -euo pipefail
image=$1 out=$2
try() {  # magic, decompressor
  local offset
  for offset in $(LC_ALL=C grep -abo "$1" "$image" | cut -d: -f1); do
    tail -c+$((offset + 1)) "$image" | $2 2>/dev/null >"$out.part" || true
    if [ "$(head -c4 "$out.part" | od -An -c | tr -d ' ')" = "177ELF" ]; then mv "$out.part" "$out"; return 0; fi
  done
  return 1
}
try $'\xfd7zXZ\x00' "xz -dc" || try $'\x28\xb5\x2f\xfd' "zstd -dc" || try $'\x1f\x8b\x08' "gzip -dc" || { rm -f "$out.part"; echo "no kernel image found in $image" >&2; exit 1; }
