#!/usr/bin/env bash
# Builds the test guest in OUT: the kernel of Debian's linux-image-amd64 (fetched once with
# apt-get download and unpacked, never installed; its vmlinux taken out of the bzImage, which boots
# in half the time as a PVH kernel) and an initramfs with busybox, the serial and USB modules,
# velbo7t-check, the test helper, glibc's CP1251 converter and the guest's /init.
#   build-guest.sh OUT CHECK HELPER
# Says what is missing and exits 1 where a part cannot be had.
set -euo pipefail
out=$(realpath -m "$1") check=$2 helper=$3
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "build-guest: $*" >&2; }
missing() { say "missing: $*"; exit 1; }

for tool in qemu-system-x86_64 cpio xz apt-get apt-cache dpkg-deb; do
  command -v "$tool" >/dev/null || missing "$tool (tools/install-deps.sh installs it)"
done
busybox=/bin/busybox
if ! [[ -x $busybox ]] || ! file -L "$busybox" | grep -q 'statically linked'; then
  missing "a static $busybox (package busybox-static)"
fi
gconv=/usr/lib/x86_64-linux-gnu/gconv
for f in "$gconv/CP1251.so" "$gconv/gconv-modules" /lib/x86_64-linux-gnu/libc.so.6 \
  /lib64/ld-linux-x86-64.so.2 "$check" "$helper"; do
  [[ -e $f ]] || missing "$f"
done

# In the order of their dependencies: there is no modules.dep in the package.
modules=(usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio
  virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci virtio_console)

mkdir -p "$out/kernel"
# --- the kernel: the package the metapackage names, fetched once --------------------------------
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -1)
[[ -n $package ]] || missing "linux-image-amd64 in the package lists (apt-get update)"
release=${package#linux-image-}
tree=$out/kernel/$package
if [[ ! -f $tree/vmlinux || ! -d $tree/modules ]]; then
  rm -rf "$tree" && mkdir -p "$tree/deb"
  say "fetching $package"
  (cd "$tree/deb" && apt-get download "$package" >/dev/null 2>"$tree/download.log") ||
    { cat "$tree/download.log" >&2; missing "the package $package (apt-get download failed)"; }
  dpkg-deb -x "$tree"/deb/*.deb "$tree/root"
  bzimage=$tree/root/boot/vmlinuz-$release
  # The bzImage's payload is xz (Debian's config); its vmlinux is an ELF kernel QEMU boots by PVH.
  offset=$(LC_ALL=C grep -abo $'\xfd7zXZ' "$bzimage" | head -1 | cut -d: -f1 || true)
  [[ -n $offset ]] || missing "an xz payload in $bzimage"
  tail -c +$((offset + 1)) "$bzimage" | xz -dc --single-stream >"$tree/vmlinux.part" 2>/dev/null ||
    true # the bzImage goes on after the payload, which xz calls trailing garbage
  file "$tree/vmlinux.part" | grep -q 'ELF 64-bit' || missing "a vmlinux in $bzimage"
  # Of the package only the modules the guest loads are kept.
  mkdir -p "$tree/modules"
  for m in "${modules[@]}"; do
    f=$(find "$tree/root/lib/modules" -name "$m.ko" -o -name "$m.ko.xz" | head -1)
    [[ -n $f ]] || missing "the module $m in $package"
    case $f in
    *.xz) xz -dc "$f" >"$tree/modules/$m.ko" ;;
    *) cp "$f" "$tree/modules/$m.ko" ;;
    esac
  done
  mv "$tree/vmlinux.part" "$tree/vmlinux"
  rm -rf "$tree/deb" "$tree/root"
fi
ln -sfn "$package/vmlinux" "$out/kernel/vmlinux"

# --- the initramfs -------------------------------------------------------------------------------
root=$out/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,sbin,dev,proc,sys,tmp,etc,lib/modules,results}
cp "$busybox" "$root/bin/busybox"
for applet in $("$busybox" --list); do
  [[ -e $root/bin/$applet ]] || ln -s busybox "$root/bin/$applet"
done
cp "$check" "$root/bin/velbo7t-check"
cp "$helper" "$root/bin/guest-helper"
cp "$tree"/modules/*.ko "$root/lib/modules/"
printf '%s\n' "${modules[@]}" >"$root/lib/modules/order"
# A static glibc converts through dlopen()ed gconv modules, which need libc and its loader.
mkdir -p "$root$gconv" "$root/lib/x86_64-linux-gnu" "$root/lib64"
cp "$gconv/CP1251.so" "$gconv/gconv-modules" "$root$gconv/"
[[ -d $gconv/gconv-modules.d ]] && cp -r "$gconv/gconv-modules.d" "$root$gconv/"
cp /lib/x86_64-linux-gnu/libc.so.6 "$root/lib/x86_64-linux-gnu/"
# libc names its loader by soname, found in the library directory.
cp -L /lib64/ld-linux-x86-64.so.2 "$root/lib/x86_64-linux-gnu/"
ln -s ../lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 "$root/lib64/ld-linux-x86-64.so.2"
printf 'root:x:0:0:root:/:/bin/sh\nclerk:x:1000:1000:clerk:/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nclerk:x:1000:\n' >"$root/etc/group"
install -m 755 "$here/init.sh" "$root/init"
install -m 644 "$here/cases.sh" "$root/cases.sh"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$out/initramfs.cpio"
