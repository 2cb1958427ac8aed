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
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /var/tmp
mount -t tmpfs tmpfs /root
for arg in $(cat /proc/cmdline); do
  case "$arg" in
    vm.scenario=*) VM_SCENARIO=${arg#vm.scenario=} ;;
    vm.env.*=*)
      arg=${arg#vm.env.}
      export "${arg%%=*}=${arg#*=}"
      ;;
    vm.source=*) VM_SOURCE=${arg#vm.source=} ;;
  esac
done
export VM_SCENARIO VM_SOURCE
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
