# The benchmark's application class on two throttled disks (qemu's throttle
# filter, each way its own limit): 1,200 random reads and 400 writes a second
# are not A1; 5,000 and 2,500 with 20 MB/s of sequential write are A2. The
# random and sequential figures come within 15 % of the throttle, and the test
# file is gone afterwards.
# vm-device: virtio slow 256M iops-read=1200 iops-write=400 bps-write=20000000
# vm-device: virtio quick 320M iops-read=5000 iops-write=2500 bps-write=20000000
# vm-timeout: 420
. "$VM_SOURCE/tests/vm/guest/lib.sh"

# check_figures FILE CLASS READ_IOPS WRITE_IOPS WRITE_BPS: the JSON events of FILE.
check_figures() {
  python3 - "$@" <<'PY'
import json, sys
path, klass, read_iops, write_iops, write_bps = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
events = [json.loads(line) for line in open(path) if line.startswith("{")]
cells = {e["cell"]: e for e in events if e["event"] == "perf_cell"}
verdict = [e for e in events if e["event"] == "perf_verdict"][0]
failures = 0
def check(what, ok, shown):
    global failures
    print(("ok : " if ok else "ÉCHEC : ") + what + " — " + shown)
    failures += 0 if ok else 1
def near(what, got, want):
    check(what + f" à 15 % de {want}", abs(got - want) <= 0.15 * want, str(got))
for cell in cells.values():
    check(cell["cell"] + " mesuré", cell["state"] == "measured", cell["text"])
near("lecture aléatoire Q32 (IOPS)", cells["rnd4k_q32_read"]["iops"], read_iops)
near("écriture aléatoire Q32 (IOPS)", cells["rnd4k_q32_write"]["iops"], write_iops)
near("écriture séquentielle Q8 (octets/s)", cells["seq1m_q8_write"]["bytes_per_second"], write_bps)
check("classe " + klass, verdict["application_class"] == klass, verdict["application_class_text"])
sys.exit(1 if failures else 0)
PY
}

while read -r size klass reads writes; do
  disk=$(vm_wait_disk virtio "${size}M") || vm_fatal "pas de disque virtio de ${size}M"
  mkfs.ext4 -q -F "$disk" || vm_fatal "mkfs.ext4 $disk"
  mkdir -p "/mnt/$size"
  mount "$disk" "/mnt/$size" || vm_fatal "montage de $disk"
  out=/tmp/perf-$size
  "$DISKTEST" --performances "/mnt/$size" --taille 64M --passes 2 --duree 2 --json >"$out" 2>/tmp/perf-$size.err
  vm_expect_status $? 0 "mesure de $disk"
  vm_check "$disk : les chiffres contre le débit imposé" check_figures "$out" "$klass" "$reads" "$writes" 20000000
  vm_check "$disk : aucun fichier de test laissé" test -z "$(ls -A "/mnt/$size" | grep -v lost+found)"
  umount "/mnt/$size"
done <<'TABLE'
256 none 1200 400
320 a2 5000 2500
TABLE
vm_done
