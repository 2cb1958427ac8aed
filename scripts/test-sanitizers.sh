#!/usr/bin/env bash
# Builds the whole test suite twice, each in its own folder, and runs every
# test: once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan), once under ThreadSanitizer (build-tsan-all). Any report stops
# the test that made it, and the script fails if any test of either pass fails.
#   bash scripts/test-sanitizers.sh [asan|tsan]   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# The machines are shared: at most 4 compilers, or 4 tests, at once (2 made the two builds alone take 15 minutes).
((jobs > 4)) && jobs=4
passes=("${@:-asan tsan}")
read -r -a passes <<<"${passes[*]}"
status=0

# run_pass NAME FOLDER FLAGS ENVIRONMENT...
run_pass() {
  local name=$1 folder=$2 flags=$3
  shift 3
  echo "== $name: building in $folder"
  local start=$SECONDS
  # -O1 and -g1 (line tables only) build fast and keep file and line in every report.
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$folder" -j"$jobs"
  echo "== $name: built in $((SECONDS - start)) s; running the tests"
  start=$SECONDS
  # The VM scenarios (label vm) try the kernel's drivers with the program, not its memory: test.sh runs them.
  env "$@" ctest --test-dir "$folder" --output-on-failure --timeout 900 -j"$jobs" -LE vm ${exclude:+-E "$exclude"} || status=1
  echo "== $name: tests ran in $((SECONDS - start)) s"
}

suppressions="$(pwd)/scripts/sanitizer-suppressions"
for pass in "${passes[@]}"; do
  case "$pass" in
    asan)
      run_pass "AddressSanitizer and UndefinedBehaviorSanitizer" build-asan \
        "-fsanitize=address,undefined -fno-sanitize-recover=all" \
        ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1" \
        LSAN_OPTIONS="suppressions=$suppressions/lsan.txt:print_suppressions=0" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
      ;;
    tsan)
      # The window tests of the device tools (the scan, the probe, the health, the benchmark) start the real program with
      # QProcess, which clones the child with vfork's semantics (one address
      # space until exec): ThreadSanitizer takes that for a fork of a
      # multi-threaded process in the test itself, ignores its main thread from
      # then on, and stops it at its next new thread ("starting new threads
      # after multi-threaded fork is not supported"). They run in the ASan pass.
      exclude="gui_surfacescan_tests|gui_capacityprobe_tests|gui_health_tests|gui_performance_tests" run_pass "ThreadSanitizer" build-tsan-all "-fsanitize=thread" \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.txt:print_suppressions=0"
      ;;
    *)
      echo "unknown pass: $pass (asan or tsan)" >&2
      exit 2
      ;;
  esac
done
exit $status
