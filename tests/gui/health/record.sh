#!/usr/bin/env bash
# Records what the health window's test plays (tests/gui/HealthWindowTest.cpp):
# the JSON lines of the real `disktest --sante DEV --json` on the VM bed's
# disks, which have SMART where this machine's kernel has none (qemu's AHCI
# disk, with a short self-test to its end; qemu's NVMe disk with a critical
# warning; a USB stick without health data). Each file holds the lines, then
# "exit STATUS", the stand-in child's scenario form. Run again when the health
# event's fields change; needs what the VM scenarios need (docs/vm-tests.md).
#   bash tests/gui/health/record.sh [BUILD_FOLDER]   (default: build; DISKTEST_VM_CACHE
#   names another kernel cache than BUILD_FOLDER/vm-kernel)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../../.." && pwd)
build=$(realpath "${1:-$source/build}")
console=$(mktemp)
trap 'rm -f "$console"' EXIT
python3 "$source/tests/vm/vm.py" --cache "${DISKTEST_VM_CACHE:-$build/vm-kernel}" --source "$source" --env "DISKTEST=$build/disktest" \
  "$here/record-scenario.sh" >"$console"
for name in ahci ahci-self-test nvme-critical usb-stick; do
  sed -n "s/^vm| @@HEALTH-$name //p" "$console" | tr -d '\r' >"$here/$name.jsonl"
  [[ -s "$here/$name.jsonl" ]] || { cat "$console" >&2; echo "record: nothing recorded for $name" >&2; exit 1; }
  echo "$here/$name.jsonl: $(wc -l <"$here/$name.jsonl") lines, $(tail -n 1 "$here/$name.jsonl")"
done
