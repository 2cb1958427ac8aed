#!/bin/bash
# Runs a window test as an ordinary user, as the window always runs.
# As root: as nobody, with a loop device of the test's own over a sparse image
# here, its node given to nobody with no rights (mode 0): a device the user may
# not use, which the window sends to disktest-helper through the stand-in
# pkexec (the stand-in grants the rights a root child has, as the user owns the
# node). The device and its image are removed whatever the test's end.
# As an ordinary user: the test runs as that user, without such a device (its
# cases that need one skip, with the reason).
#   AsUserWithDevice.sh TEST-PROGRAM [ARGUMENTS...]
set -uo pipefail
program=$1
shift
if ((EUID != 0)); then
  exec "$program" "$@"
fi
work=$(mktemp -d)
loop=""
owner=""
cleanup() {
  if [[ -n "$loop" ]]; then
    [[ -n "$owner" ]] && chown "${owner% *}" "$loop" && chmod "${owner#* }" "$loop"  # as the node was
    losetup -d "$loop"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 256M "$work/device.img"
if loop=$(losetup --find --show "$work/device.img" 2>/dev/null); then
  command -v udevadm >/dev/null && udevadm settle 2>/dev/null  # no rule may change the node after this
  owner=$(stat -c '%u:%g %a' "$loop")
  chown 65534:65534 "$loop" && chmod 000 "$loop"
  export DISKTEST_TEST_DEVICE="$loop"
else
  loop=""
fi
status=0
setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "$program" "$@" || status=$?
exit "$status"
