# A write-protected USB stick (qemu's read-only drive, the SCSI write-protect
# bit): the free-space test and the capacity probe refuse it with a clear line
# and change nothing on it.
# vm-device: usb locked 64M readonly format=vfat
. "$VM_SOURCE/tests/vm/guest/lib.sh"

disk=$(vm_wait_disk usb 64M) || vm_fatal "pas de clé USB"
vm_check "le noyau voit $disk protégé en écriture" test "$(cat "/sys/block/${disk#/dev/}/ro")" = 1
before=$(sha256sum <"$disk")

out=/tmp/probe
"$DISKTEST" --capacite "$disk" >"$out" 2>&1
vm_expect_status $? 2 "sonde refusée"
vm_expect_line "$out" "[Erreur] Sonde du périphérique $disk: $disk est protégé en écriture (verrou d'une carte, périphérique en lecture seule) : levez la protection avant la sonde"
vm_expect_line "$out" "Sonde de capacité : non lancée"

mkdir -p /mnt/locked
mount -t vfat "$disk" /mnt/locked 2>&1
vm_check "la clé montée en lecture seule" grep -qE "^$disk /mnt/locked vfat ro[,\ ]" /proc/mounts
out=/tmp/free
"$DISKTEST" --espace-libre /mnt/locked >"$out" 2>&1
vm_expect_status $? 2 "espace libre refusé"
vm_expect_line "$out" "Impossible de créer le fichier \"/mnt/locked/"
vm_expect_line "$out" "Test de l'espace libre : non commencé"
umount /mnt/locked
vm_check "le contenu de la clé inchangé" test "$(sha256sum <"$disk")" = "$before"
vm_done
