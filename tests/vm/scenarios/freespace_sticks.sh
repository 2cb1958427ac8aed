# The free-space test, plain and checked, on real USB sticks formatted FAT32
# and exFAT, through the guest's own vfat and exfat drivers: both pass, the
# whole free space is written and read back, nothing is left on the stick.
# vm-device: usb fat 64M format=vfat
# vm-device: usb exfat 96M format=exfat
. "$VM_SOURCE/tests/vm/guest/lib.sh"

# bus size file-system
while read -r size fs; do
  disk=$(vm_wait_disk usb "$size") || vm_fatal "pas de clé USB de $size"
  mnt=/mnt/$fs
  mkdir -p "$mnt"
  mount -t "$fs" "$disk" "$mnt" || vm_fatal "montage $fs de $disk"
  vm_check "$disk monté en $fs" grep -q "^$disk $mnt $fs " /proc/mounts
  free_before=$(stat -f -c %a "$mnt")
  for option in "" --verifier; do
    out=/tmp/free-$fs$option
    "$DISKTEST" --espace-libre "$mnt" $option >"$out" 2>&1
    vm_expect_status $? 0 "espace libre $fs $option"
    vm_expect_line "$out" "Test de l'espace libre : réussi — "
    vm_check "$fs $option : rien d'autre qu'un bilan" test "$(wc -l <"$out")" = 1
    # What was written is the free space, to within the last cluster.
    written=$(sed -n 's/.* réussi — \([0-9.]*\) Mo écrits, \([0-9.]*\) Mo relus.*/\1 \2/p' "$out")
    read -r w r <<<"$written"
    vm_check "$fs $option : écrit = relu ($w Mo)" test -n "$w" -a "$w" = "$r"
    vm_check "$fs $option : l'espace libre écrit ($w Mo de $((free_before * $(stat -f -c %S "$mnt") >> 20)) Mo)" \
      awk -v w="$w" -v f="$free_before" -v b="$(stat -f -c %S "$mnt")" 'BEGIN { exit !(w * 1048576 >= f * b - 1048576) }'
    vm_check "$fs $option : aucun fichier laissé" test -z "$(ls -A "$mnt")"
    vm_check "$fs $option : l'espace libre rendu" test "$(stat -f -c %a "$mnt")" = "$free_before"
  done
  umount "$mnt" || vm_fatal "démontage de $mnt"
  vm_check "$fs : le système de fichiers sain après le test" fsck."$fs" -n "$disk"
done <<'TABLE'
64M vfat
96M exfat
TABLE
vm_done
