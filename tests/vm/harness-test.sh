#!/usr/bin/env bash
# The harness's own checks: vm.py's exit status follows the scenario, a VM that
# hangs or cannot boot in time ends with the reason within its limit, and no
# qemu process nor temporary image outlives a run.
#   harness-test.sh VM.PY-COMMAND...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
failures=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# run LIMIT EXPECTED-STATUS EXPECTED-TEXT SCENARIO [VM.PY OPTIONS...]
run() {
  local limit=$1 expected=$2 text=$3 scenario=$4
  shift 4
  local start=$SECONDS status name
  "${vm[@]}" "$@" "$here/harness/$scenario" >"$log" 2>&1
  status=$?
  local took=$((SECONDS - start))
  sed 's/^/  /' "$log"
  ((status == 77)) && { echo "SKIP: $(grep -m1 SKIP "$log")"; exit 77; }
  name=$(sed -n 's/^VM \(disktest-vm-[0-9a-f]*\):.*/\1/p' "$log")
  check "$scenario: code $status, attendu $expected" test "$status" -eq "$expected"
  check "$scenario: « $text » dans la sortie" grep -qF -- "$text" "$log"
  check "$scenario: fini en $took s, limite $limit s" test "$took" -le "$limit"
  check "$scenario: VM nommée" test -n "$name"
  check "$scenario: aucun qemu $name restant" bash -c "! pgrep -a qemu-system | grep -qF -- '$name'"
  check "$scenario: aucun dossier temporaire $name restant" \
    bash -c "! ls -d '${TMPDIR:-/tmp}/$name'* >/dev/null 2>&1"
  check "$scenario: aucun montage $name restant" bash -c "! grep -qF -- '$name' /proc/mounts"
}

check() {
  local what=$1
  shift
  if "$@"; then echo "ok : $what"; else echo "ÉCHEC : $what"; failures=$((failures + 1)); fi
}

vm=("$@")
run 150 1 "ÉCHEC : le disque virtio compte 1 secteur" expect-fails.sh
run 80 1 "la VM n'a pas fini en 60 s (le scénario ne s'est pas terminé)" hangs.sh --timeout 60
# Too short for any boot under TCG: the VM is stopped before its scenario starts.
run 20 1 "la VM n'a pas fini en 5 s (elle n'a pas démarré)" hangs.sh --timeout 5
# A kernel qemu cannot load: it stops at once, and the reason is told.
run 20 1 "qemu s'est arrêté (code 1) avant la fin du scénario" hangs.sh --kernel /dev/null
# The harness killed outright (as CTest does at its timeout): qemu goes with it.
start=$SECONDS
"${vm[@]}" "$here/harness/hangs.sh" >"$log" 2>&1 &
harness=$!
until grep -q "VM-HANG-STARTED" "$log"; do
  ((SECONDS - start > 120)) && break
  sleep 0.2
done
name=$(sed -n 's/^VM \(disktest-vm-[0-9a-f]*\):.*/\1/p' "$log")
kill -9 "$harness"
wait "$harness" 2>/dev/null
gone() { ! pgrep -a qemu-system | grep -qF -- "$name"; }
for _ in $(seq 50); do gone && break; sleep 0.1; done
check "tué : la VM avait démarré" grep -q "VM-HANG-STARTED" "$log"
check "tué : aucun qemu $name restant" gone
check "tué : aucun dossier temporaire $name restant" bash -c "! ls -d '${TMPDIR:-/tmp}/$name'* >/dev/null 2>&1"

# A counterfeit drive (the fault file system, root only) is taken down after a failure too.
if [[ $(id -u) -eq 0 && -w /dev/fuse ]]; then
  run 150 1 "ÉCHEC : échec voulu, /dev/sda vu" fake-fails.sh
else
  echo "(sans faux périphérique : il faut root et /dev/fuse)"
fi
((failures == 0))
