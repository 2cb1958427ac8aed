# Helpers for the scenarios, run as root inside the guest (bash).
#   . "$VM_SOURCE/tests/vm/guest/lib.sh"
set -uo pipefail
# DISKTEST (the program under test) and the other programs come from the
# host's build, through the shared root, as the test passed them (--env).
: "${DISKTEST:?}"
vm_failures=0
# The probe's journals, on the guest's tmpfs: another drive than the one probed.
export DISKTEST_JOURNAL_DIR=/root/journaux

# Ends the scenario at once, failed, with the reason.
vm_fatal() {
  echo "ÉCHEC : $*"
  exit 1
}

# vm_check WHAT COMMAND...: the command must succeed.
vm_check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok : $what"
  else
    echo "ÉCHEC : $what"
    vm_failures=$((vm_failures + 1))
  fi
}

# vm_expect_line FILE TEXT: FILE holds a line with TEXT (fixed string).
vm_expect_line() {
  if grep -qF -- "$2" "$1"; then
    echo "ok : « $2 »"
  else
    echo "ÉCHEC : « $2 » absent de $1 :"
    sed 's/^/  | /' "$1"
    vm_failures=$((vm_failures + 1))
  fi
}

# vm_expect_status ACTUAL EXPECTED WHAT
vm_expect_status() {
  if [[ "$1" == "$2" ]]; then
    echo "ok : $3 (code $1)"
  else
    echo "ÉCHEC : $3 : code $1, attendu $2"
    vm_failures=$((vm_failures + 1))
  fi
}

# Ends the scenario: passed when no check failed.
vm_done() {
  if ((vm_failures)); then
    echo "$vm_failures vérification(s) en échec"
    exit 1
  fi
  exit 0
}

# vm_bus_of NAME: usb, sd, sata, nvme, virtio or "" for /sys/block/NAME.
vm_bus_of() {
  local path
  path=$(readlink -f "/sys/block/$1") || return
  case "$1:$path" in
    nvme*) echo nvme ;;
    mmcblk*) echo sd ;;
    vd*) echo virtio ;;
    sd*:*/usb*) echo usb ;;
    sd*:*/ata*) echo sata ;;
    *) echo "" ;;
  esac
}

# vm_wait_disk BUS [SIZE] [SECONDS]: prints /dev/NAME of the first whole disk
# on BUS (of SIZE bytes when given, e.g. 64M) once the kernel shows it,
# waiting for it at most SECONDS (60).
vm_wait_disk() {
  local bus=$1 size=${2:-} limit=${3:-60} start=$SECONDS name sectors=""
  [[ -n "$size" ]] && sectors=$(($(numfmt --from=iec "$size") / 512))
  while ((SECONDS - start < limit)); do
    for name in $(ls /sys/block); do
      [[ "$(vm_bus_of "$name")" == "$bus" ]] || continue
      [[ "$(cat "/sys/block/$name/size" 2>/dev/null)" -gt 0 ]] 2>/dev/null || continue
      [[ -z "$sectors" || "$(cat "/sys/block/$name/size")" == "$sectors" ]] || continue
      [[ -b "/dev/$name" ]] || continue
      echo "/dev/$name"
      return 0
    done
    sleep 0.2
  done
  echo "ÉCHEC : aucun disque $bus après $limit s" >&2
  return 1
}

# vm_wait_gone /dev/NAME [SECONDS]: waits until the kernel removed the disk.
vm_wait_gone() {
  local name=${1#/dev/} limit=${2:-60} start=$SECONDS
  while ((SECONDS - start < limit)); do
    [[ -e "/sys/block/$name" ]] || return 0
    sleep 0.2
  done
  echo "ÉCHEC : $1 toujours là après $limit s" >&2
  return 1
}

# vm_qmp JSON: asks the host to send one QMP command to qemu (device_del,
# device_add). The host answers nothing: the scenario waits for the effect.
vm_qmp() {
  echo "@@VM-QMP $1"
}

# vm_wait_line FILE TEXT [SECONDS]: waits until FILE holds a line with TEXT.
vm_wait_line() {
  local limit=${3:-120} start=$SECONDS
  while ((SECONDS - start < limit)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "ÉCHEC : « $2 » jamais lu dans $1 en $limit s" >&2
  sed 's/^/  | /' "$1" >&2
  return 1
}
