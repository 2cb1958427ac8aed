# The surface scan on each bus, over a sector that qemu's blkdebug fails on
# every read: the exact byte range, the verdict "failed", nothing else lost.
# (qemu's SD card hides a failed read of its image, handing the guest other
# bytes: the card is scanned without a bad sector, a sound medium read whole.)
# vm-device: virtio vd 128M bad-read=204800
# vm-device: sata disk 128M bad-read=150001
# vm-device: nvme nvm 96M bad-read=100000
# vm-device: usb stick 64M bad-read=65543
# vm-device: sd card 64M
. "$VM_SOURCE/tests/vm/guest/lib.sh"

# bus size bad sector
while read -r bus size sector; do
  disk=$(vm_wait_disk "$bus" "${size}M") || vm_fatal "pas de disque $bus de $size"
  out=/tmp/scan-$bus
  "$DISKTEST" --surface "$disk" >"$out" 2>&1
  status=$?
  if [[ "$sector" == - ]]; then
    vm_expect_status $status 0 "surface de $disk ($bus), sans défaut"
    vm_expect_line "$out" "Test de surface : réussi — $size.00 Mo lus"
    vm_expect_line "$out" "0 octet(s) illisibles, 0 octet(s) non lus"
    continue
  fi
  first=$((sector * 512))
  vm_expect_status $status 1 "surface de $disk ($bus)"
  vm_expect_line "$out" "[Erreur] Lecture du périphérique $disk: secteurs illisibles de l'octet $first à l'octet $((first + 511)) (512.00 octet(s))"
  vm_expect_line "$out" "Test de surface : échec — $size.00 Mo lus"
  vm_expect_line "$out" "512.00 octet(s) illisibles, 0 octet(s) non lus"
  vm_check "une seule plage illisible sur $bus" test "$(grep -c 'secteurs illisibles' "$out")" = 1
done <<'TABLE'
virtio 128 204800
sata 128 150001
nvme 96 100000
usb 64 65543
sd 64 -
TABLE
vm_done
