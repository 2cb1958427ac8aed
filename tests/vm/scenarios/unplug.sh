# USB sticks pulled out while the program works on them (qemu's device_del,
# sent when what the scenario reads shows the test under way): during the
# fill of the free-space test, during the surface scan and during the
# capacity probe. Each ends with a clear line, without hanging; the probe
# keeps its journal. The stick plugged in again under another name: the
# restore finds the journal by the stick's identity and puts every byte back;
# pulled again and back under yet another name, a new probe finds it too.
# vm-device: usb fat 48M format=vfat
# vm-device: usb stick 64M random bps=6000000 iops=200
# vm-device: usb decoy 16M unplugged
# vm-device: usb decoy2 24M unplugged
. "$VM_SOURCE/tests/vm/guest/lib.sh"

plug() {  # plug ID DRIVE-ID SERIAL
  vm_qmp "{\"execute\":\"device_add\",\"arguments\":{\"driver\":\"usb-storage\",\"bus\":\"xhci.0\",\"id\":\"$1\",\"drive\":\"$2\",\"removable\":true,\"serial\":\"$3\"}}"
}
pull() {  # pull ID DEVICE
  vm_qmp "{\"execute\":\"device_del\",\"arguments\":{\"id\":\"$1\"}}"
  vm_wait_gone "$2" || vm_fatal "$2 toujours là"
}
# finish PID SECONDS: sets status to the program's once it ended, 999 when it
# hangs. Called in this shell, not in $(...): only the shell that started the
# program can wait for it and read its status.
finish() {
  local start=$SECONDS
  while kill -0 "$1" 2>/dev/null; do
    ((SECONDS - start > $2)) && { kill -9 "$1"; wait "$1" 2>/dev/null; status=999; return; }
    sleep 0.2
  done
  wait "$1"
  status=$?
}

# The fill: pulled once 8 MiB of its file are on the stick.
fat=$(vm_wait_disk usb 48M) || vm_fatal "pas de clé FAT32"
mkdir -p /mnt/fat
mount -t vfat "$fat" /mnt/fat || vm_fatal "montage de $fat"
"$DISKTEST" --espace-libre /mnt/fat >/tmp/fill 2>&1 &
pid=$!
until [[ $(stat -c %s /mnt/fat/*.tmp 2>/dev/null || echo 0) -gt 8388608 ]]; do
  kill -0 $pid 2>/dev/null || vm_fatal "le remplissage a fini avant d'être débranché : $(cat /tmp/fill)"
  sleep 0.1
done
pull fat "$fat"
finish $pid 60
sed 's/^/  remplissage| /' /tmp/fill
vm_check "remplissage : fini sans se bloquer (code $status)" test "$status" != 999
vm_check "remplissage : un échec, pas un succès" test "$status" = 1 -o "$status" = 2
vm_expect_line /tmp/fill "Input/output error"
vm_expect_line /tmp/fill "Test de l'espace libre : échec — "
umount -l /mnt/fat

# The surface scan: pulled once the first region is timed.
stick=$(vm_wait_disk usb 64M) || vm_fatal "pas de clé de 64 Mo"
original=$(sha256sum <"$stick")
"$DISKTEST" --surface "$stick" --json >/tmp/scan 2>&1 &
pid=$!
vm_wait_line /tmp/scan '"event":"region"' 60 || vm_fatal "la surface ne progresse pas"
pull stick "$stick"
finish $pid 60
sed 's/^/  surface| /' /tmp/scan | grep -v '"event":"region"\|"event":"speed"'
vm_check "surface : finie sans se bloquer (code $status)" test "$status" != 999
vm_check "surface : un échec (code $status)" test "$status" = 1 -o "$status" = 2
vm_expect_line /tmp/scan "[Erreur] Lecture du périphérique $stick: le périphérique ne répond plus"
vm_expect_line /tmp/scan '"result":"failed"' 

# The probe: pulled once its stamps are written and it reads them back. The
# kernel may take the stick away during the read-back or during the restore
# (writes then find no room, ENOSPC): either way the stick has gone.
plug stick-2 stick-drv VM-STICK
probed=$(vm_wait_disk usb 64M) || vm_fatal "la clé n'est pas revenue"
"$DISKTEST" --capacite "$probed" --json >/tmp/probe 2>&1 &
pid=$!
vm_wait_line /tmp/probe '"step":"read"' 120 || vm_fatal "la sonde n'a pas écrit ses marques"
pull stick-2 "$probed"
finish $pid 60
sed 's/^/  sonde| /' /tmp/probe | grep -v '"event":"probe"'
vm_check "sonde : finie sans se bloquer (code $status)" test "$status" != 999
vm_check "sonde : un échec (code $status)" test "$status" = 1 -o "$status" = 2
vm_expect_line /tmp/probe "le périphérique ne répond plus : la sonde s'arrête. Son contenu d'origine est gardé dans le journal"
vm_expect_line /tmp/probe "une fois le périphérique rebranché, lancez disktest --restaurer $probed"
vm_expect_line /tmp/probe "Sonde de capacité : inachevée, sans verdict"
journals=$(ls "$DISKTEST_JOURNAL_DIR" 2>/dev/null)
vm_check "sonde : le journal gardé ($journals)" test -n "$journals"

# Plugged in again after another stick took its name.
plug decoy decoy-drv VM-DECOY
decoy=$(vm_wait_disk usb 16M) || vm_fatal "pas d'autre clé"
plug stick-3 stick-drv VM-STICK
back=$(vm_wait_disk usb 64M) || vm_fatal "la clé n'est pas revenue"
vm_check "la clé revenue sous un autre nom ($probed puis $back)" test "$back" != "$probed"
"$DISKTEST" --restaurer "$back" >/tmp/restore 2>&1
vm_expect_status $? 0 "restauration de $back"
vm_expect_line /tmp/restore "Restauration : réussie, contenu d'origine remis et vérifié"
vm_check "le contenu d'origine, octet pour octet" test "$(sha256sum <"$back")" = "$original"
vm_check "plus de journal" test -z "$(ls -A "$DISKTEST_JOURNAL_DIR")"

# Pulled again during a probe, and back under yet another name: a new probe
# finds the journal first, restores, then probes.
"$DISKTEST" --capacite "$back" --json >/tmp/probe2 2>&1 &
pid=$!
vm_wait_line /tmp/probe2 '"step":"read"' 120 || vm_fatal "la seconde sonde n'a pas écrit ses marques"
pull stick-3 "$back"
finish $pid 60
vm_check "seconde sonde : un échec (code $status)" test "$status" = 1 -o "$status" = 2
plug decoy-2 decoy2-drv VM-DECOY2
vm_wait_disk usb 24M >/dev/null || vm_fatal "pas de seconde autre clé"
plug stick-4 stick-drv VM-STICK
again=$(vm_wait_disk usb 64M) || vm_fatal "la clé n'est pas revenue une seconde fois"
vm_check "revenue sous un autre nom encore ($back puis $again)" test "$again" != "$back"
"$DISKTEST" --capacite "$again" >/tmp/probe3 2>&1
vm_expect_status $? 0 "nouvelle sonde de $again"
sed 's/^/  nouvelle sonde| /' /tmp/probe3
vm_expect_line /tmp/probe3 "un journal d'une sonde interrompue a été trouvé : le contenu du périphérique est d'abord restauré."
vm_expect_line /tmp/probe3 "Sonde de capacité : authentique — capacité réelle probable : 64.00 Mo"
vm_check "le contenu d'origine, octet pour octet, après la nouvelle sonde" test "$(sha256sum <"$again")" = "$original"
vm_check "plus de journal après la nouvelle sonde" test -z "$(ls -A "$DISKTEST_JOURNAL_DIR")"
vm_done
