#!/usr/bin/env bash
# The Windows pass: cross-builds the Qt-free core (platform layer, utility
# library, file-count worker) for 64-bit Windows with mingw-w64 and runs its
# tests under Wine, in a fresh Wine prefix of its own. Ends with CTest's summary.
# Installs what is missing first. Works as root without input (CI).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-win
sized_drive_bytes=$((16 * 1024 * 1024))
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest)
bash scripts/install-missing.sh "${packages[@]}"

echo "== Windows build (mingw-w64)"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKTEST_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target platform_tests utils_tests filecount_tests

echo "== Windows tests under Wine"
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine: nothing to install into the prefix
sized_drive="$PWD/$build/sized-drive"

cleanup() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  "$wineserver" -w </dev/null >/dev/null 2>&1 || true  # until the server has ended
  if mountpoint -q "$sized_drive"; then umount "$sized_drive" || umount -l "$sized_drive" || true; fi
}
trap cleanup EXIT

cleanup
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# The server and the prefix's background programs start once, here, with no
# terminal: otherwise every test program waits for them, or CTest hangs.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1

# Drive T: is an empty tmpfs of known size, for the free-space tests.
mkdir -p "$sized_drive"
if mount -t tmpfs -o "size=$sized_drive_bytes,mode=0755" disktest-sized "$sized_drive" 2>/dev/null; then
  ln -sfn "$sized_drive" "$WINEPREFIX/dosdevices/t:"
  export DISKTEST_SIZED_DRIVE='T:\' DISKTEST_SIZED_DRIVE_BYTES="$sized_drive_bytes"
else
  echo "No tmpfs could be mounted (needs root): the tests of drive T: are skipped."
fi

ctest --test-dir "$build" --output-on-failure --timeout 300 "$@"  # e.g. -R platform_tests
