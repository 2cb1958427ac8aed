#!/usr/bin/env bash
# The Windows pass: cross-builds the whole program for 64-bit Windows with
# mingw-w64 against the Windows Qt kit (../shared/winqt, unpacked into the build
# folder), runs every test program under Wine in a fresh prefix of its own (the
# window tests on Qt's offscreen platform; three image files stand for the disks
# \\.\PhysicalDrive7, 8 and 9 that the window's elevated helper scans, probes and
# asks for their health, with smartctl.exe beside it),
# then drives the real disktest.exe on the windows platform through a free-space
# test of drive T:, a small tmpfs.
# Ends with CTest's summary and that run's result. Installs what is missing
# first. Works as root without input (CI).
#   scripts/test-windows.sh [--screenshot] [CTest options, e.g. -R platform_tests]
# --screenshot also saves the picture of the run as docs/screenshot-windows.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

screenshot=0
if [[ "${1:-}" == "--screenshot" ]]; then screenshot=1; shift; fi
sized_drive_bytes=$((16 * 1024 * 1024))

win_install_packages
win_unpack_kit

echo "== Windows build (mingw-w64, $(basename "$win_kit_archive" .tar.xz))"
win_configure
cmake --build "$win_build" -j2
# smartctl.exe beside the program, as the package has it, for the health window's elevated helper;
# without it (no deb-src could be added, no network) that test is skipped.
if smartctl=$(bash scripts/smartctl-windows.sh | tail -n 1); then
  cp "$smartctl/smartctl.exe" "$win_build/smartctl.exe"
else
  rm -f "$win_build/smartctl.exe"
  echo "smartctl.exe could not be built: the health window's test under Wine is skipped."
fi

echo "== Windows tests under Wine"
prefix="$PWD/$win_build/wine-prefix"
sized_drive="$PWD/$win_build/sized-drive"
disks="$PWD/$win_build/wine-disks"
trap 'win_end_prefix "$prefix" "$sized_drive"; rm -rf "$disks"' EXIT
drive_mapped=1
win_new_prefix "$prefix" "$sized_drive" "$sized_drive_bytes" || drive_mapped=0
if ((drive_mapped)); then
  export DISKTEST_SIZED_DRIVE='T:\' DISKTEST_SIZED_DRIVE_BYTES="$sized_drive_bytes"
else
  echo "No tmpfs could be mounted (needs root): the tests of drive T: and the run of the program are skipped."
fi
# The disks of the elevation tests (tests/gui/win32/WineDisk.h): each test writes its image itself.
export DISKTEST_SURFACE_DISK='\\.\PhysicalDrive7' DISKTEST_PROBE_DISK='\\.\PhysicalDrive8'
export DISKTEST_HEALTH_DISK='\\.\PhysicalDrive9'
DISKTEST_SURFACE_DISK_IMAGE=$(win_link_disk "$prefix" 7 "$disks/surface.img")
DISKTEST_PROBE_DISK_IMAGE=$(win_link_disk "$prefix" 8 "$disks/probe.img")
DISKTEST_HEALTH_DISK_IMAGE=$(win_link_disk "$prefix" 9 "$disks/health.img")
export DISKTEST_SURFACE_DISK_IMAGE DISKTEST_PROBE_DISK_IMAGE DISKTEST_HEALTH_DISK_IMAGE
# A folder of another Unix owner, which Wine shows as another account's: the helper's journals are never kept under
# one (tests/platform/win32/MachineFoldersTest.cpp). Needs root.
foreign="$disks/another-owner"
mkdir -p "$foreign"
if chown nobody "$foreign" 2>/dev/null; then
  foreign=$(realpath "$foreign")
  export DISKTEST_FOREIGN_FOLDER="Z:${foreign//\//\\}"
fi
export WINEPATH
WINEPATH=$(win_dll_path)
# Wine hands a program no QT_ variable of this machine; it passes WINEQT_x on as QT_x.
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_FORCE_STDERR_LOGGING=1  # Qt Test logs through the debugger when stdout is no console
status=0
ctest --test-dir "$win_build" --output-on-failure --timeout 300 "$@" || status=$?
unset WINEQT_QPA_PLATFORM

echo "== The program under Wine: a free-space test of drive T:"
if ((drive_mapped)); then
  picture="$win_build/screenshot-windows.png"
  bash scripts/windows-drive-test.sh "$win_build/disktest.exe" "$sized_drive" "$picture" || status=$?
  ((screenshot)) && cp "$picture" docs/screenshot-windows.png
else
  echo "Skipped: no drive T: (needs root)."
fi
exit $status
