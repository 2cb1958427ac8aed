#!/usr/bin/env bash
# The free-space test of the Windows program under Wine beside the Linux
# program's, on the same tmpfs: drive T: of a fresh Wine prefix for the one, its
# mount point for the other, run in turns. Both sides run disktest-bench (bench/):
# the engine alone (`freespace`, as the command line runs it) and the real main
# window on the offscreen platform (`freespace-window`, with its display updates
# and one event pass per block). Prints the medians of the seconds each run
# reports and the ratios Windows-under-Wine / Linux; then the cost of one
# free-space query, which the fill makes before every block, as the platform
# layer makes it (GetDiskFreeSpaceExA, statvfs), 2,000 times in a loop.
# Needs root (the tmpfs).
#   bash bench/wine-free-space.sh [--mib N] [--runs N]
# Takes build-win/bench/disktest-bench.exe (scripts/test-windows.sh builds it)
# and BENCH_BUILD/bench/disktest-bench (default build/, scripts/test.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

mib=512 runs=5
while (($#)); do
  case "$1" in
    --mib) mib=$2; shift ;;
    --runs) runs=$2; shift ;;
    *) echo "usage: $0 [--mib N] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
win_install_packages
bash scripts/install-missing.sh g++ bc
linux_bench="${BENCH_BUILD:-build}/bench/disktest-bench"
windows_bench="$win_build/bench/disktest-bench.exe"
for program in "$linux_bench" "$windows_bench"; do
  [[ -f "$program" ]] || { echo "missing: $program" >&2; exit 2; }
done

work=$(mktemp -d /tmp/disktest-wine-bench-XXXXXX)
prefix="$work/wine-prefix" drive="$work/drive"
trap 'win_end_prefix "$prefix" "$drive"; rm -rf "$work"' EXIT
win_new_prefix "$prefix" "$drive" $((mib * 1024 * 1024)) || { echo "needs root (tmpfs)" >&2; exit 2; }
export WINEPATH
WINEPATH=$(win_dll_path)
export QT_QPA_PLATFORM=offscreen WINEQT_QPA_PLATFORM=offscreen  # Wine passes WINEQT_x on as QT_x

# run NAME COMMAND...: one test; appends the seconds it reports to $work/NAME.
run() {
  local name=$1 last
  shift
  last=$("$@" </dev/null 2>/dev/null | tr -d '\r' | tail -1) || { echo "$name failed: $last" >&2; exit 1; }
  echo "${last##*seconds=}" >>"$work/$name"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Free-space test of a $mib MiB tmpfs, $runs runs each, in turns"
for ((i = 0; i < runs; i++)); do
  for mode in freespace freespace-window; do
    run "linux-$mode" "$linux_bench" "$mode" "$drive"
    run "windows-$mode" "$wine" "$windows_bench" "$mode" 'T:\'
  done
done
printf '%-32s %10s %10s %8s\n' "" "Linux" "Wine" "ratio"
for mode in freespace freespace-window; do
  linux=$(median <"$work/linux-$mode") windows=$(median <"$work/windows-$mode")
  printf '%-32s %9.2fs %9.2fs %8.2f\n' "$mode" "$linux" "$windows" "$(echo "$windows / $linux" | bc -l)"
done

# The free-space query alone, as the platform layer makes it.
cat >"$work/query.cpp" <<'CPP'
#include <chrono>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
bool Query(const char* root) {
    ULARGE_INTEGER free;
    return GetDiskFreeSpaceExA(root, &free, nullptr, nullptr) != 0;
}
#else
#include <sys/statvfs.h>
bool Query(const char* root) {
    struct statvfs s;
    return statvfs(root, &s) == 0;
}
#endif
int main(int, char** argv) {
    constexpr int calls = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        if (!Query(argv[1])) return 1;
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    std::printf("%.1f\n", spent.count() / calls);
}
CPP
g++ -O2 "$work/query.cpp" -o "$work/query"
x86_64-w64-mingw32-g++-posix -O2 -static "$work/query.cpp" -o "$work/query.exe"
linux_query=$("$work/query" "$drive") windows_query=$("$wine" "$work/query.exe" 'T:\' </dev/null | tr -d '\r')
printf '%-32s %8sus %8sus %8.0f\n' "one free-space query" "$linux_query" "$windows_query" "$(echo "$windows_query / $linux_query" | bc -l)"
