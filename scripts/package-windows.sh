#!/usr/bin/env bash
# The Windows package: builds disktest.exe and disktest-helper.exe against the
# Windows Qt kit (in the build folder of scripts/test-windows.sh) and writes
# dist/disktest-<version>-windows-x64.zip, one folder holding the program, its
# helper, the Qt DLLs and plugins, Qt's French texts, the compiler's runtime
# DLLs (stripped) and the licences (cmake/WindowsDeploy.cmake says what goes
# in), and smartctl.exe, the health window's source, built from Debian's
# smartmontools source package (scripts/smartctl-windows.sh) with its licence.
# Installs what is missing first.
#   scripts/package-windows.sh [--check]
# --check then unpacks the zip into a fresh folder and starts the program from
# there in a fresh Wine prefix, with no other DLL in reach, through a
# free-space test of drive T: (a tmpfs: needs root), after the helper, which
# must start from there too and refuse what it does not take, and smartctl.exe,
# which must start from there and answer in JSON.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

check=0
if [[ "${1:-}" == "--check" ]]; then check=1; fi

win_install_packages
bash scripts/install-missing.sh zip
win_unpack_kit
win_configure
cmake --build "$win_build" -j2 --target disktest disktest-helper
smartctl=$(bash scripts/smartctl-windows.sh | tail -n 1)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
name="disktest-$version-windows-x64"
stage="$win_build/package"
rm -rf "$stage"
cmake --install "$win_build" --prefix "$stage/$name" --strip >/dev/null
# Beside the program, where the health window looks for it; its licence is the GPL, version 2 or later.
cp "$smartctl/smartctl.exe" "$stage/$name/smartctl.exe"
cp "$smartctl/COPYING" "$stage/$name/licences/smartmontools-COPYING.txt"
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && zip -q -r -X "../../dist/$name.zip" "$name")
echo "dist/$name.zip ($(du -k "dist/$name.zip" | cut -f1) KiB):"
unzip -Z1 "dist/$name.zip" | sed 's/^/  /'
# Qt's dialogs in French need its translation beside the program; a disk the user may not
# read, the helper beside the program; a disk's health, smartctl beside it, with its licence.
for needed in translations/qtbase_fr.qm disktest-helper.exe smartctl.exe licences/smartmontools-COPYING.txt; do
  unzip -Z1 "dist/$name.zip" | grep -qx "$name/$needed" ||
    { echo "package-windows: $needed is missing from the package" >&2; exit 1; }
done
((check)) || exit 0

echo "== The package, unpacked into a fresh folder, run in a fresh Wine prefix"
trial="$PWD/$win_build/package-check"
prefix="$trial/wine-prefix" drive="$trial/drive"
trap 'win_end_prefix "$prefix" "$drive"' EXIT
win_end_prefix "$prefix" "$drive"
rm -rf "$trial"
folder="$trial/Programmes à l'essai"  # any folder: one with spaces and accents
mkdir -p "$folder"
unzip -q "dist/$name.zip" -d "$folder"
win_new_prefix "$prefix" "$drive" $((16 * 1024 * 1024)) || { echo "No tmpfs could be mounted (needs root)." >&2; exit 1; }
unset WINEPATH  # nothing but what the package holds
# The helper starts with what the package holds, and takes no other form than its own:
# without arguments it says so on standard error and ends with code 2, having opened nothing.
helper_status=0
"$wine" "$folder/$name/disktest-helper.exe" </dev/null >"$trial/helper.out" 2>"$trial/helper.err" || helper_status=$?
if [[ $helper_status -ne 2 || -s "$trial/helper.out" ]] || ! grep -q '^disktest-helper : refusé' "$trial/helper.err"; then
  echo "package-windows: disktest-helper.exe did not refuse as expected (exit $helper_status):" >&2
  cat "$trial/helper.out" "$trial/helper.err" >&2
  exit 1
fi
echo "disktest-helper.exe from the package: exit 2, $(head -c 60 "$trial/helper.err")..."
# smartctl starts with what the package holds: its version, then, asked about no device, its
# refusal in JSON (exit status 1, an error message), as the health window reads it.
"$wine" "$folder/$name/smartctl.exe" --version </dev/null >"$trial/smartctl-version.out" 2>&1 ||
  { echo "package-windows: smartctl.exe --version failed:" >&2; cat "$trial/smartctl-version.out" >&2; exit 1; }
smartctl_status=0
"$wine" "$folder/$name/smartctl.exe" --json -i </dev/null >"$trial/smartctl-json.out" 2>&1 || smartctl_status=$?
if [[ $smartctl_status -ne 1 ]] || ! python3 -c '
import json, sys
answer = json.load(open(sys.argv[1]))
assert answer["smartctl"]["exit_status"] == 1
assert any(m["severity"] == "error" for m in answer["smartctl"]["messages"])' "$trial/smartctl-json.out"; then
  echo "package-windows: smartctl.exe --json -i did not answer as expected (exit $smartctl_status):" >&2
  cat "$trial/smartctl-json.out" >&2
  exit 1
fi
echo "smartctl.exe from the package: $(head -n 1 "$trial/smartctl-version.out"); --json -i: exit 1, a JSON refusal"
bash scripts/windows-drive-test.sh "$folder/$name/disktest.exe" "$drive" "$trial/screenshot.png"
