#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; ends with CTest's summary.
# (scripts/test-sanitizers.sh runs the same suite under ASan/UBSan and TSan.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 600 "$@"
