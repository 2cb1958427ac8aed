#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; ends with CTest's summary
# and the GoogleTest cases that were skipped, with their reasons.
# (scripts/test-sanitizers.sh runs the same suite under ASan/UBSan and TSan.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# The tests run side by side (each keeps to its own files, devices and users);
# DISKTEST_TEST_JOBS=1 runs them one at a time.
status=0
ctest --test-dir build --output-on-failure --timeout 600 -j"${DISKTEST_TEST_JOBS:-$(nproc)}" "$@" || status=$?
bash scripts/skipped-cases.sh build
exit $status
