#!/usr/bin/env bash
# Makes the guest's kernel ready in CACHE: Debian's own kernel package (the one
# linux-image-amd64 depends on), fetched with apt-get download and unpacked,
# never installed; depmod on the unpacked tree; a busybox initramfs with the
# modules that the 9p root and its overlay need. Kept between runs: nothing is
# downloaded again once CACHE/ready exists.
#   bash tests/vm/prepare.sh CACHE
# Exit 0 ready; 77 when it cannot be had here (CACHE/skip-reason says why).
set -euo pipefail
cache=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9

skip() {
  echo "$*" >"$cache/skip-reason"
  echo "SKIP: $*"
  exit 77
}
[[ -f "$cache/ready" ]] && exit 0
rm -f "$cache/skip-reason"
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 absent (paquet qemu-system-x86)"
[[ -x /bin/busybox ]] && /bin/busybox --list | grep -qx switch_root || skip "busybox statique absent (paquet busybox-static)"
command -v depmod >/dev/null || PATH=$PATH:/sbin:/usr/sbin
command -v depmod >/dev/null || skip "depmod absent (paquet kmod)"
command -v cpio >/dev/null || skip "cpio absent (paquet cpio)"

package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
[[ -n "$package" ]] || skip "apt-cache ne connaît pas linux-image-amd64"
download="$cache/download"
mkdir -p "$download"
if ! ls "$download"/"${package}"_*.deb >/dev/null 2>&1; then
  rm -f "$download"/*.deb
  (cd "$download" && apt-get download -q "$package" >/dev/null 2>&1) ||
    skip "apt-get download $package a échoué (pas d'accès au miroir Debian ?)"
fi
deb=$(ls "$download"/"${package}"_*.deb | head -n 1)

tree="$cache/tree"
rm -rf "$tree"
dpkg-deb -x "$deb" "$tree"
version=$(ls "$tree/lib/modules")
depmod -b "$tree" "$version"

# The initramfs: busybox, the modules of the 9p root and its overlay in load
# order, and /init.
staging=$(mktemp -d "$cache/initramfs.XXXXXX")
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging"/{bin,proc,sys,dev,mods,host,rw,newroot,modules}
cp /bin/busybox "$staging/bin/busybox"
: >"$staging/mods/order"
for module in virtio_pci 9pnet_virtio 9p overlay; do
  modprobe -d "$tree" -S "$version" --show-depends "$module" | awk '$1 == "insmod" {print $2}' |
    while read -r path; do
      name=$(basename "$path")
      grep -qx "$name" "$staging/mods/order" && continue
      cp "$path" "$staging/mods/$name"
      echo "$name" >>"$staging/mods/order"
    done
done
cp "$here/guest/init" "$staging/init"
chmod 755 "$staging/init"
(cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$cache/initramfs.gz"
cp "$tree/boot/vmlinuz-$version" "$cache/vmlinuz"
echo "$version" >"$cache/ready"
echo "kernel $version ready in $cache"
