# Counterfeit USB sticks: the drive's image is the fault file system's, on the
# host, keeping 32 MiB of what it claims: one wraps its addresses, one loses
# what goes past. The probe of the whole stick gives the verdict and the real
# capacity, and puts the content back; the checked free-space test on its FAT32
# stops early, with the capacity it saw.
# vm-device: usb wraps 256M wrap=32M format=vfat
# vm-device: usb loses 128M limbo=32M format=vfat
. "$VM_SOURCE/tests/vm/guest/lib.sh"

# size verdict
while read -r size verdict; do
  disk=$(vm_wait_disk usb "$size") || vm_fatal "pas de clé de $size"
  before=$(dd if="$disk" bs=1M count=32 status=none | sha256sum)
  out=/tmp/probe-$size
  "$DISKTEST" --capacite "$disk" >"$out" 2>&1
  status=$?
  sed 's/^/  sonde| /' "$out"
  vm_expect_status $status 1 "sonde de $disk"
  vm_expect_line "$out" "Sonde de capacité : $verdict"
  vm_expect_line "$out" "capacité réelle probable : 32.00 Mo (33554432 octets) sur ${size%M}.00 Mo annoncés"
  vm_check "$disk : les 32 Mo gardés, identiques" test "$(dd if="$disk" bs=1M count=32 status=none | sha256sum)" = "$before"
  vm_check "$disk : aucun journal laissé" test -z "$(ls -A "$DISKTEST_JOURNAL_DIR" 2>/dev/null)"

  mkdir -p /mnt/fake
  mount -t vfat "$disk" /mnt/fake || vm_fatal "montage de $disk"
  out=/tmp/free-$size
  "$DISKTEST" --espace-libre /mnt/fake --verifier >"$out" 2>&1
  status=$?
  sed 's/^/  espace libre| /' "$out"
  vm_expect_status $status 1 "espace libre vérifié de $disk"
  vm_expect_line "$out" "remplissage arrêté après"
  vm_expect_line "$out" "le disque ne garde pas tout ce qu'il annonce"
  vm_expect_line "$out" "; capacité réelle probable : "
  vm_expect_line "$out" "Test de l'espace libre : échec"
  umount -l /mnt/fake
done <<'TABLE'
256M contrefaçon (ses adresses bouclent)
128M contrefaçon (ce qui est écrit au-delà de sa capacité est perdu
TABLE
vm_done
