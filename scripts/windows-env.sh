# Sourced by the Windows scripts (test-windows.sh, package-windows.sh): the
# cross build against the Windows Qt kit, and fresh Wine prefixes with a drive
# letter on a tmpfs of known size. Needs root for the tmpfs; works without input.

win_build=build-win
# The kit lies beside the project (../shared/winqt); DISKTEST_WINQT_ARCHIVE names
# another copy, and a clone made elsewhere finds the one beside the main checkout.
win_kit_archive=${DISKTEST_WINQT_ARCHIVE:-../shared/winqt/qt6.4.2-mingw-x86_64.tar.xz}
main_checkout_kit=/work/shared/winqt/qt6.4.2-mingw-x86_64.tar.xz
if [[ ! -f "$win_kit_archive" && -z "${DISKTEST_WINQT_ARCHIVE:-}" && -f "$main_checkout_kit" ]]; then
  win_kit_archive=$main_checkout_kit
fi
win_kit="$win_build/qt6-kit"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine: nothing to install into a prefix

win_install_packages() {
  bash scripts/install-missing.sh cmake ninja-build g++-mingw-w64-x86-64-posix wine64 fonts-wine googletest \
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n xvfb xauth xdotool imagemagick inotify-tools unzip xz-utils
}

# The Windows Qt, unpacked into the build folder (never into the sources), again
# only when the archive changed.
win_unpack_kit() {
  [[ -f "$win_kit_archive" ]] || { echo "No Windows Qt at $win_kit_archive" >&2; return 1; }
  local stamp="$win_kit/.unpacked-from" id
  id=$(stat -c '%s %Y' "$win_kit_archive")
  if ! [[ -f "$stamp" && $(cat "$stamp") == "$id" ]]; then
    rm -rf "$win_kit" && mkdir -p "$win_kit"
    tar -xJf "$win_kit_archive" -C "$win_kit"
    echo "$id" >"$stamp"
  fi
  # Qt ships no fonts, and the tests' offscreen platform reads them from the kit's lib/fonts: without
  # any, every caption has made-up widths and what fits in the window cannot be checked.
  if [[ ! -d "$win_kit/lib/fonts" && -d /usr/share/fonts/truetype/dejavu ]]; then
    mkdir -p "$win_kit/lib/fonts" && cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$win_kit/lib/fonts/"
  fi
}

# Configures the build folder for Windows: the whole program, its tests and
# the package's install rules. moc, rcc and uic are this machine's Qt's.
win_configure() {
  local toolchain=()  # read at the first configure only
  [[ -f "$win_build/CMakeCache.txt" ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  cmake -S . -B "$win_build" -G Ninja "${toolchain[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PWD/$win_kit" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
}

# Where Wine finds the DLLs of programs run from the build folder: the Qt kit's
# and the compiler's runtime.
win_dll_path() {
  local dirs=("$PWD/$win_kit/bin") dll
  for dll in libstdc++-6.dll libwinpthread-1.dll; do
    dirs+=("$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
  done
  local joined="" dir
  for dir in "${dirs[@]}"; do joined+="Z:${dir//\//\\};"; done
  echo "${joined%;}"
}

# win_new_prefix PREFIX DRIVE_FOLDER BYTES: a fresh Wine prefix whose drive T:
# is a new tmpfs of BYTES mounted on DRIVE_FOLDER, with Wine's fonts installed
# (a fresh prefix does not see them). Returns 1, mounting nothing, without root.
win_new_prefix() {
  local prefix=$1 drive=$2 bytes=$3
  win_end_prefix "$prefix" "$drive"
  rm -rf "$prefix" && mkdir -p "$prefix" "$drive"
  export WINEPREFIX=$prefix
  # The server and the prefix's background programs start once, here, with no
  # terminal: otherwise every program started later waits for them.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
  mount -t tmpfs -o "size=$bytes,mode=0755" disktest-win-drive "$drive" 2>/dev/null || return 1
  # A drive letter is listed only if it exists when the server starts.
  ln -sfn "$drive" "$prefix/dosdevices/t:"
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  "$wineserver" -w </dev/null >/dev/null 2>&1 || true
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
}

# win_link_disk PREFIX N IMAGE: Wine shows no disk that can be read (its \\.\PhysicalDrive0
# stands for no device), but opens \\.\PhysicalDriveN as what dosdevices/physicaldriveN names:
# here IMAGE, an empty file made for it, which the tests write through its own path. Prints
# IMAGE's Windows path (Z:\...). Needs no root.
win_link_disk() {
  local prefix=$1 n=$2 image=$3
  mkdir -p "$(dirname "$image")"
  : >"$image"
  ln -sfn "$image" "$prefix/dosdevices/physicaldrive$n"
  local absolute
  absolute=$(realpath "$image")
  echo "Z:${absolute//\//\\}"
}

# win_end_prefix PREFIX DRIVE_FOLDER: ends the prefix's Wine server and unmounts its drive.
win_end_prefix() {
  local prefix=$1 drive=$2
  if [[ -d "$prefix" ]]; then
    WINEPREFIX=$prefix "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix "$wineserver" -w </dev/null >/dev/null 2>&1 || true  # until the server has ended
  fi
  if mountpoint -q "$drive" 2>/dev/null; then umount "$drive" || umount -l "$drive" || true; fi
}
