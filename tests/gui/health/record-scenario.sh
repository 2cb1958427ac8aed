# Run in the VM bed by record.sh (not a test of its own): the JSON lines of the
# real `disktest --sante DEV --json` on qemu's AHCI disk (then a short
# self-test to its end), on qemu's NVMe disk with a critical warning set at run
# time (its spare below its threshold), and on a USB stick, each printed on the
# console after its name, for the host to keep.
# vm-device: sata disk 128M
# vm-device: nvme nvm 96M
# vm-device: usb stick 64M
. "$VM_SOURCE/tests/vm/guest/lib.sh"

# record NAME ARGUMENTS...: the command's lines and its exit status, on the console.
record() {
  local name=$1 status=0
  shift
  "$DISKTEST" --sante "$@" --json >/tmp/record-"$name" 2>/tmp/record-"$name".err || status=$?
  while IFS= read -r line; do echo "@@HEALTH-$name $line"; done </tmp/record-"$name"
  echo "@@HEALTH-$name exit $status"
}

sata=$(vm_wait_disk sata 128M) || vm_fatal "pas de disque SATA"
nvme=$(vm_wait_disk nvme 96M) || vm_fatal "pas de disque NVMe"
usb=$(vm_wait_disk usb 64M) || vm_fatal "pas de clé USB"
record ahci "$sata"
record ahci-self-test "$sata" --autotest court
# Bit 0 of the critical warning: the spare below its threshold.
vm_qmp '{"execute":"qom-set","arguments":{"path":"/machine/peripheral/nvm","property":"smart_critical_warning","value":1}}'
sleep 2
record nvme-critical "$nvme"
record usb-stick "$usb"
vm_done
