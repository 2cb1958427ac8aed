#!/usr/bin/env bash
# Builds the Debian package: a Release build of the program in build-pkg, then
# CPack, which computes the package's dependencies from the binary
# (dpkg-shlibdeps). Writes dist/disktest_<version>_amd64.deb and prints its path
# as the last line; everything else goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  bash scripts/install-deps.sh
  bash scripts/install-missing.sh dpkg-dev file  # dpkg-shlibdeps; CPack finds the binaries with file
  # Debian's compiler and linker flags, hardening included, as a Debian package is built with.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DDISKTEST_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  cmake --build build-pkg -j"$(nproc)" --target disktest disktest-helper
  rm -rf build-pkg/cpack
  cpack --config build-pkg/CPackConfig.cmake -B build-pkg/cpack
} >&2
package=$(find build-pkg/cpack -maxdepth 1 -name 'disktest_*_amd64.deb')
mkdir -p dist
mv "$package" dist/
echo "dist/$(basename "$package")"
