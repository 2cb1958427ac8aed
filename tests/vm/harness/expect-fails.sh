# A scenario whose expectation is wrong: the test on the host must fail.
# vm-device: virtio vd 64M
. "$VM_SOURCE/tests/vm/guest/lib.sh"
disk=$(vm_wait_disk virtio 64M) || vm_fatal "pas de disque virtio"
vm_check "le disque virtio compte 1 secteur" test "$(cat "/sys/block/${disk#/dev/}/size")" = 1
vm_done
