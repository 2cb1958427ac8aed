# The capacity probe on a USB stick, an SD card (mmcblk), a SATA and an NVMe
# disk, each full of random bytes: the verdict "authentic" with the exact
# capacity, the content byte-identical afterwards, no journal left.
# vm-device: usb stick 64M random
# vm-device: sd card 64M random
# vm-device: sata disk 128M random
# vm-device: nvme nvm 96M random
. "$VM_SOURCE/tests/vm/guest/lib.sh"

while read -r bus size; do
  disk=$(vm_wait_disk "$bus" "${size}M") || vm_fatal "pas de disque $bus de ${size}M"
  before=$(sha256sum <"$disk")
  out=/tmp/probe-$bus
  "$DISKTEST" --capacite "$disk" >"$out" 2>&1
  vm_expect_status $? 0 "sonde de $disk ($bus)"
  bytes=$((size << 20))
  vm_expect_line "$out" "Sonde de capacité : authentique — capacité réelle probable : $size.00 Mo ($bytes octets) sur $size.00 Mo annoncés ; dernier secteur utilisable : $((bytes / 512 - 1))"
  vm_expect_line "$out" "[Info] Sonde du périphérique $disk: contenu d'origine restauré"
  vm_check "$bus : contenu identique octet pour octet" test "$(sha256sum <"$disk")" = "$before"
  vm_check "$bus : aucun journal laissé" test -z "$(ls -A "$DISKTEST_JOURNAL_DIR")"
done <<'TABLE'
usb 64
sd 64
sata 128
nvme 96
TABLE
vm_done
