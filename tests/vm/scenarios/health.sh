# The disk's health (--sante) on real buses: qemu's AHCI disk (its attributes,
# the overall assessment passed, a short self-test to its end and its log), its
# NVMe disk (the health log; a critical warning set at run time through QMP
# turns the verdict to "mauvais" with its reason), a USB stick (no health data,
# exit 2, its line). Each read is timed beside smartctl's own time in the same run.
# vm-device: sata disk 64M model=VMDISK-SANTE serial=SATA-SANTE-1
# vm-device: nvme nvm 64M serial=NVME-SANTE-1
# vm-device: usb stick 32M
. "$VM_SOURCE/tests/vm/guest/lib.sh"

sata=$(vm_wait_disk sata 64M) || vm_fatal "pas de disque SATA"
nvme=$(vm_wait_disk nvme 64M) || vm_fatal "pas de disque NVMe"
stick=$(vm_wait_disk usb 32M) || vm_fatal "pas de clé USB"

# json_value FILE EVENT EXPRESSION: EXPRESSION (Python, on `e`) of the last EVENT line of FILE.
json_value() {
  python3 -c '
import json, sys
events = [json.loads(line) for line in open(sys.argv[1]) if line.startswith("{")]
e = [x for x in events if x.get("event") == sys.argv[2]][-1]
print(eval(sys.argv[3]))' "$@"
}

milliseconds() { echo $(($(date +%s%N) / 1000000)); }

# timed_health NAME DEVICE: disktest --sante DEVICE --json into /tmp/NAME.json, its code in
# /tmp/NAME.code; then smartctl's own time for the same reading, both printed.
timed_health() {
  local name=$1 device=$2 start shown own
  start=$(milliseconds)
  "$DISKTEST" --sante "$device" --json >"/tmp/$name.json" 2>"/tmp/$name.err"
  echo $? >"/tmp/$name.code"
  shown=$(($(milliseconds) - start))
  # What the program adds to smartctl's own time: the target of 2 s is checked on it, so that a
  # machine slowed by other VMs (smartctl itself slower) does not fail it.
  echo $((shown - $(json_value "/tmp/$name.json" health 'int(e["smartctl_seconds"] * 1000)'))) >"/tmp/$name.ms"
  start=$(milliseconds)
  /usr/sbin/smartctl --json=c -a "$device" >/dev/null 2>&1
  own=$(($(milliseconds) - start))
  echo "  mesure| $name : santé montrée en $shown ms ; smartctl seul : $own ms ; smartctl dans disktest : $(json_value "/tmp/$name.json" health 'e["smartctl_seconds"]') s ; ajouté par disktest : $(cat "/tmp/$name.ms") ms"
}

# The program's first start reads it through the shared root under TCG: not the time of a health reading.
"$DISKTEST" --version >/dev/null

# The AHCI disk: attributes, the assessment passed, the verdict "bon".
timed_health sata "$sata"
vm_expect_status "$(cat /tmp/sata.code)" 0 "santé du disque SATA"
vm_check "SATA : lu" test "$(json_value /tmp/sata.json health 'e["state"]')" = read
vm_check "SATA : verdict bon" test "$(json_value /tmp/sata.json health 'e["verdict"]')" = good
vm_check "SATA : évaluation globale réussie" test "$(json_value /tmp/sata.json health 'e["smart_passed"]')" = True
vm_check "SATA : protocole ATA" test "$(json_value /tmp/sata.json health 'e["protocol"]')" = ATA
vm_check "SATA : son modèle" test "$(json_value /tmp/sata.json health 'e["model"]')" = VMDISK-SANTE
vm_check "SATA : son numéro de série" test "$(json_value /tmp/sata.json health 'e["serial"]')" = SATA-SANTE-1
vm_check "SATA : sa capacité" test "$(json_value /tmp/sata.json health 'e["capacity_bytes"]')" = 67108864
vm_check "SATA : des attributs" test "$(json_value /tmp/sata.json health 'len(e["attributes"])')" -gt 0
vm_check "SATA : les secteurs réalloués parmi les chiffres" \
  test "$(json_value /tmp/sata.json health '[f["value"] for f in e["figures"] if f["label"] == "Secteurs réalloués"]')" = "['0']"
vm_check "SATA : la santé montrée moins de 2 s après la réponse de smartctl" test "$(cat /tmp/sata.ms)" -le 2000
"$DISKTEST" --sante "$sata" >/tmp/sata.txt 2>&1
vm_expect_line /tmp/sata.txt "Santé de $sata"
vm_expect_line /tmp/sata.txt "  Évaluation globale SMART : réussie"
vm_expect_line /tmp/sata.txt "Santé : bon"

# Its short self-test, to its end, and the log that holds it.
"$DISKTEST" --sante "$sata" --autotest court --json >/tmp/selftest.json 2>&1
vm_expect_status $? 0 "autotest court du disque SATA"
vm_expect_line /tmp/selftest.json '"event":"self_test","test":"health","kind":"short","state":"started"'
vm_check "autotest : réussi" test "$(json_value /tmp/selftest.json self_test 'e["state"]')" = passed
vm_check "autotest : dans le journal" \
  test "$(json_value /tmp/selftest.json health 'e["self_tests"][0]["type"] + " / " + str(e["self_tests"][0]["passed"])')" = "Short offline / True"
vm_check "autotest : verdict bon ensuite" test "$(json_value /tmp/selftest.json summary 'e["verdict"]')" = good

# The health window (offscreen) on the same disk, live: the real program and smartctl, its verdict
# and its report (tests/gui/HealthWindowTest.cpp, healthOfALiveDisk).
window_tests="$(dirname "$DISKTEST")/tests/gui_health_tests"
if [[ -x $window_tests ]]; then
  QT_QPA_PLATFORM=offscreen HOME=/tmp DISKTEST_HEALTH_LIVE_DEVICE="$sata" DISKTEST_HEALTH_LIVE_MODEL=VMDISK-SANTE \
    "$window_tests" healthOfALiveDisk >/tmp/window.txt 2>&1
  vm_expect_status $? 0 "fenêtre de santé du disque SATA"
  vm_expect_line /tmp/window.txt "PASS   : HealthWindowTest::healthOfALiveDisk()"
  grep "mesure|" /tmp/window.txt
else
  echo "ignoré : fenêtre de santé ($window_tests n'est pas construit)"
fi

# The NVMe disk: its health log, then a critical warning set through QMP.
timed_health nvme "$nvme"
vm_expect_status "$(cat /tmp/nvme.code)" 0 "santé du disque NVMe"
vm_check "NVMe : verdict bon" test "$(json_value /tmp/nvme.json health 'e["verdict"]')" = good
vm_check "NVMe : protocole NVMe" test "$(json_value /tmp/nvme.json health 'e["protocol"]')" = NVMe
vm_check "NVMe : aucun avertissement critique" \
  test "$(json_value /tmp/nvme.json health '[f["value"] for f in e["figures"] if f["label"] == "Avertissement critique"]')" = "['aucun']"
vm_check "NVMe : la santé montrée moins de 2 s après la réponse de smartctl" test "$(cat /tmp/nvme.ms)" -le 2000
vm_qmp '{"execute":"qom-set","arguments":{"path":"/machine/peripheral/nvm","property":"smart_critical_warning","value":4}}'
for _ in $(seq 50); do
  /usr/sbin/smartctl --json=c -H "$nvme" 2>/dev/null | grep -q '"critical_warning":4' && break
  sleep 0.2
done
timed_health nvme-warning "$nvme"
vm_expect_status "$(cat /tmp/nvme-warning.code)" 1 "santé du disque NVMe après l'avertissement"
vm_check "NVMe : verdict mauvais" test "$(json_value /tmp/nvme-warning.json health 'e["verdict"]')" = bad
vm_check "NVMe : sa raison" test "$(json_value /tmp/nvme-warning.json health '"|".join(e["reasons"])')" = "fiabilité dégradée"
"$DISKTEST" --sante "$nvme" >/tmp/nvme.txt 2>&1
vm_expect_line /tmp/nvme.txt "  Avertissement critique : 0x04 (fiabilité dégradée)"
vm_expect_line /tmp/nvme.txt "Santé : mauvais — fiabilité dégradée"

# The USB stick: no health data, said plainly, exit 2, never a "bon".
"$DISKTEST" --sante "$stick" >/tmp/stick.txt 2>&1
vm_expect_status $? 2 "santé de la clé USB"
vm_expect_line /tmp/stick.txt "$stick ne donne aucune donnée de santé (SMART)"
vm_expect_line /tmp/stick.txt "le test de surface (--surface)"
vm_expect_line /tmp/stick.txt "Santé : aucune donnée de santé"
vm_check "clé USB : jamais « bon »" bash -c "! grep -q 'Santé : bon' /tmp/stick.txt"
timed_health stick "$stick"
vm_expect_status "$(cat /tmp/stick.code)" 2 "santé de la clé USB en JSON"
vm_check "clé USB : sans données" test "$(json_value /tmp/stick.json health 'e["verdict"]')" = no_data
vm_done
