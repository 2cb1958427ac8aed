#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; ends with CTest's summary.
# A second pass runs the threaded core (platform layer, file-count worker) under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
status=0
ctest --test-dir build --output-on-failure --timeout 600 "$@" || status=$?

echo "== ThreadSanitizer pass: platform layer and file-count worker"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKTEST_BUILD_GUI=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan -j"$(nproc)" --target platform_tests filecount_tests
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure --timeout 600 \
  -R '^(platform_tests|filecount_tests)$' || status=$?
exit $status
