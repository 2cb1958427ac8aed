#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages the build and the tests need
# that this machine does not have yet. Safe to run again: it installs nothing twice.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev
  liburing-dev          # io_uring: the benchmark's queued unbuffered requests
  qt6-base-dev libgl-dev
  qt6-translations-l10n # Qt's own texts in French: the program's dialogs load them
  locales               # a French locale, to check that numbers keep their "."
  libfuse3-dev fuse3    # the faulty file system of the fault tests
  btrfs-progs           # a compressing file system, on a loop device, for the free-space test
  e2fsprogs             # badblocks, the surface scan's reference in the bench
  qemu-system-x86 busybox-static cpio kmod python3 # the VM test bed (tests/vm): Debian's kernel under qemu
  dosfstools exfatprogs # FAT32 and exFAT sticks in the VM
  smartmontools         # smartctl, the source of the disks' health (--sante), also in the VM
)
[[ "${1:-}" == "--gui" ]] && packages+=(xvfb xauth xdotool imagemagick python3-pyatspi fonts-dejavu-core dbus at-spi2-core qt6ct)

bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

# The French locale, for the tests that run under a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  $sudo sed -i 's/^# *fr_FR.UTF-8 UTF-8/fr_FR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^fr_FR.UTF-8 UTF-8' /etc/locale.gen || echo 'fr_FR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
