# A failing scenario with a counterfeit stick served by the fault file system:
# the test fails, and the file system is unmounted and its folder removed.
# vm-device: usb fake 64M wrap=16M
. "$VM_SOURCE/tests/vm/guest/lib.sh"
disk=$(vm_wait_disk usb 64M) || vm_fatal "pas de clé"
vm_fatal "échec voulu, $disk vu"
