# The list of whole devices (platform::ListWholeDevices, and the bus and model
# the device dialog shows) on real buses: each device with its bus, maker and model as
# the device names itself, its size; the stick removable, its mounted file
# system marked; the others unmounted.
# vm-device: usb stick 64M format=vfat
# vm-device: sd card 128M
# vm-device: sata disk 192M model=VMDISK-SATA-42
# vm-device: nvme nvm 96M serial=NVME-SERIAL-7
. "$VM_SOURCE/tests/vm/guest/lib.sh"

stick=$(vm_wait_disk usb 64M) || vm_fatal "pas de clé USB"
card=$(vm_wait_disk sd 128M) || vm_fatal "pas de carte SD"
sata=$(vm_wait_disk sata 192M) || vm_fatal "pas de disque SATA"
nvme=$(vm_wait_disk nvme 96M) || vm_fatal "pas de disque NVMe"
mkdir -p /mnt/stick
mount -t vfat "$stick" /mnt/stick || vm_fatal "montage de la clé"
vm_check "la carte SD se nomme" test -n "$(cat "/sys/block/${card#/dev/}/device/name")"

list=/tmp/list
"$DEVICE_LIST" >"$list"
sed 's/^/  liste| /' "$list"
# device, fields the line must hold (one pattern per field)
while read -r device fields; do
  line=$(grep "^$device " "$list")
  vm_check "$device dans la liste" test -n "$line"
  for field in $fields; do
    vm_check "$device : $field" grep -qE -- " $field( |$)" <<<"$line"
  done
done <<TABLE
$stick transport=usb vendor=QEMU model=QEMU.HARDDISK size=67108864 removable=1 readonly=0 mounted=/mnt/stick bus=USB shown=QEMU.QEMU.HARDDISK
$card transport=mmc model=$(cat "/sys/block/${card#/dev/}/device/name") size=134217728 mounted=- bus=SD
$sata transport=ata vendor=ATA model=VMDISK-SATA-42 size=201326592 removable=0 mounted=- bus=SATA shown=ATA.VMDISK-SATA-42
$nvme transport=nvme model=QEMU.NVMe.Ctrl size=100663296 removable=0 mounted=- bus=NVMe shown=QEMU.NVMe.Ctrl
TABLE
vm_check "quatre disques, rien d'autre" test "$(wc -l <"$list")" = 4
umount /mnt/stick
vm_done
