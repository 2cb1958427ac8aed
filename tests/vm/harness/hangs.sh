# A scenario that never ends: the host must stop the VM at its limit.
. "$VM_SOURCE/tests/vm/guest/lib.sh"
echo "VM-HANG-STARTED"
while :; do sleep 1; done
