#!/bin/sh
# First process on the overlay root: the guest's own /proc, /sys, /dev and
# /tmp, the drivers of qemu's devices, then the scenario as root. Its output
# goes to the serial console; its exit status goes back to the host as the
# line "@@VM-EXIT <status>", then the guest powers off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8 TERM=dumb
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
# Host folders the scenario reads: the source tree, the scenario's folder and
# the programs named in its environment.
kept=""
for arg in $(cat /proc/cmdline); do
  case "$arg" in
    vm.scenario=*) VM_SCENARIO=${arg#vm.scenario=}; kept="$kept ${VM_SCENARIO%/*}" ;;
    vm.env.*=*)
      arg=${arg#vm.env.}
      export "${arg%%=*}=${arg#*=}"
      case "${arg#*=}" in /*) value=${arg#*=}; kept="$kept ${value%/*}" ;; esac
      ;;
    vm.source=*) VM_SOURCE=${arg#vm.source=}; kept="$kept $VM_SOURCE" ;;
  esac
done
export VM_SCENARIO VM_SOURCE
# The guest's own empty /tmp, /run, /var/tmp and /root; where a kept folder lies
# under one of them (a clone in /tmp), the host's folder is put back at its path.
for masked in /tmp /run /var/tmp /root; do
  mkdir -p "/mnt/host$masked"
  mount --bind "$masked" "/mnt/host$masked"
  mount -t tmpfs tmpfs "$masked"
  for dir in $kept; do
    case "$dir" in
      "$masked"/*) mkdir -p "$dir" && mount --bind "/mnt/host$dir" "$dir" ;;
    esac
  done
done
# The drivers of every bus qemu may give; a device plugged in later binds to
# the driver already loaded.
modprobe -a xhci_pci usb_storage sd_mod sdhci_pci mmc_block ahci nvme virtio_blk \
  vfat exfat nls_cp437 nls_iso8859_1 nls_utf8 2>&1
echo "@@VM-BOOTED"
cd /tmp
bash "$VM_SCENARIO" </dev/null
status=$?
sync
echo "@@VM-EXIT $status"
echo o >/proc/sysrq-trigger
sleep 1000
