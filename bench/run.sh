#!/usr/bin/env bash
# Benchmarks the program's two tests against the standard tools, in one run,
# on the same data and from the same cache state, and prints a table of medians
# and ratios (ours / reference). Needs root (cache drops, loop device, mounts).
#
#   bash bench/run.sh            the full run (several GiB of I/O, some minutes)
#   bash bench/run.sh --quick    a few MiB per case, to prove the harness works
#   bash bench/run.sh --only 5v,6v   only the cases named (the data is made all the same)
# The capacity probe's case, "cap", is bench/capacity.sh, run last with its own table; the
# performance grid's, "perf", is bench/performance.sh (against fio), after it.
#
# BENCH_DATA (default /var/tmp/disktest-bench) holds the generated trees.
# BENCH_BUILD names a build folder to use instead of a Release build of its own.
set -euo pipefail

quick=0
runs=5
only=""
while (($#)); do
  case "$1" in
    --quick) quick=1; runs=1 ;;
    --runs) runs="$2"; shift ;;
    --only) only=",$2,"; shift ;;
    *) echo "usage: $0 [--quick] [--runs N] [--only CASE,...]" >&2; exit 2 ;;
  esac
  shift
done
[[ $(id -u) -eq 0 ]] || { echo "bench/run.sh needs root (cache drops, loop device, mounts)" >&2; exit 2; }

cd "$(dirname "$0")/.."
project=$(pwd)
bash scripts/install-deps.sh
bash scripts/install-missing.sh f3 time bc e2fsprogs util-linux python3

build="${BENCH_BUILD:-$project/build-bench}"
[[ -n "${BENCH_BUILD:-}" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDISKTEST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target disktest-bench leanread >/dev/null
bench="$build/bench/disktest-bench"
lean="$build/bench/leanread"

if ((quick)); then data="${BENCH_DATA:-/var/tmp/disktest-bench-quick}"; else data="${BENCH_DATA:-/var/tmp/disktest-bench}"; fi
mkdir -p "$data"
work=$(mktemp -d)
loopdev=""
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  for m in "$work/ext4" "$work/tmpfs" "$work/huge"; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  [[ -n "$loopdev" ]] && losetup -d "$loopdev" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- the data
if ((quick)); then
  big_count=4 big_mib=4 mid_count=20 small_folders=10 small_per_folder=50 fs_mib=64
else
  big_count=4 big_mib=256 mid_count=1000 small_folders=1000 small_per_folder=100 fs_mib=1024
fi
make_tree() {  # folder count size-in-bytes [folders]
  local dir=$1
  [[ -f "$dir/.ready" ]] && return
  rm -rf "$dir"; mkdir -p "$dir"
  python3 - "$@" <<'PY'
import os, sys
dir, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
folders = int(sys.argv[4]) if len(sys.argv) > 4 else 0
block = b"\xa5" * min(size, 1 << 20)
for i in range(count):
    where = os.path.join(dir, "d%04d" % (i % folders)) if folders else dir
    os.makedirs(where, exist_ok=True)
    with open(os.path.join(where, "f%06d" % i), "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))]); left -= len(block)
PY
  touch "$dir/.ready"
}
# The read-ahead's cases: mostly small files with some larger ones among them
# (case 8), two very large files (case 9), many empty files (case 10, memory).
if ((quick)); then
  mixed_small=2000 mixed_folders=20 mixed_mid=10 mixed_big_mib=4 huge_mib=16 many_files=10000
else
  mixed_small=20000 mixed_folders=200 mixed_mid=100 mixed_big_mib=64 huge_mib=1024 many_files=1000000
fi
make_mixed_tree() {  # folder small-files folders files-of-1-MiB big-files big-MiB
  local dir=$1
  [[ -f "$dir/.ready" ]] && return
  rm -rf "$dir"; mkdir -p "$dir"
  python3 - "$@" <<'PY'
import os, sys
root, small, folders, mid, big, big_mib = sys.argv[1], *map(int, sys.argv[2:])
def write(path, size):
    block = b"\xa5" * min(size, 1 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))]); left -= len(block)
for i in range(small):
    where = os.path.join(root, "d%04d" % (i % folders)); os.makedirs(where, exist_ok=True)
    write(os.path.join(where, "f%06d" % i), 4096)
for i in range(mid):  # spread among the small files
    write(os.path.join(root, "d%04d" % (i * folders // mid), "m%04d" % i), 1 << 20)
for i in range(big):
    write(os.path.join(root, "d%04d" % ((2 * i + 1) * folders // (2 * big)), "b%02d" % i), big_mib << 20)
PY
  touch "$dir/.ready"
}
wanted() { [[ -z "$only" || "$only" == *",$1,"* ]]; }
echo "Preparing the data in $data ..."
make_tree "$data/case1" "$big_count" $((big_mib << 20))
make_tree "$data/case2" "$mid_count" $((1 << 20))
make_tree "$data/case3" $((small_folders * small_per_folder)) 4096 "$small_folders"
if wanted 8 || wanted 8w; then make_mixed_tree "$data/case8" "$mixed_small" "$mixed_folders" "$mixed_mid" 2 "$mixed_big_mib"; fi
if wanted 9 || wanted 9t; then make_tree "$data/case9" 2 $((huge_mib << 20)); fi
if wanted 10; then
  make_tree "$data/case10-small" 1000 0 10
  make_tree "$data/case10-large" "$many_files" 0 1000
fi
sync
# The depth the analysis chooses for this medium, given to the parallel lean reader too.
depth=$("$bench" read-ahead "$data" | sed -n 's/^threads=\([0-9]*\).*/\1/p')
echo "Read-ahead depth here: $depth files read at once"

# ---------------------------------------------------------------- measuring
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }
declare -A samples peaks
# run_one KEY COMMAND...: one cold run; records its seconds and peak memory (KiB).
# A program that reports "seconds=S" itself (ours, the lean reader) is timed by
# that figure, which leaves out its start-up; a shell pipeline by the wall clock.
run_one() {
  local key=$1; shift
  drop_caches
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$work/out" 2>"$work/err" || {
    if [[ "$key" == ours* ]]; then echo "  $key failed:"; cat "$work/err" "$work/out"; fi; }
  end=$(date +%s.%N)
  local own; own=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/out" | tail -n1)
  samples[$key]+="${own:-$(echo "$end - $start" | bc -l)} "
  peaks[$key]+="$(tail -n1 "$work/peak") "
}
median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# compare CASE "ours command" NAME1 "ref command 1" [NAME2 "ref command 2" ...]
# Alternates ours and each reference, `runs` times: A B C A B C ...
rows=()
compare() {
  local case=$1 ours=$2; shift 2
  [[ -z "$only" || "$only" == *",$case,"* ]] || return 0
  local -a names=() commands=()
  while (($#)); do names+=("$1"); commands+=("$2"); shift 2; done
  local i j
  for ((i = 0; i < runs; i++)); do
    run_one "ours-$case" bash -c "$ours"
    for j in "${!names[@]}"; do run_one "ref-$case-$j" bash -c "${commands[$j]}"; done
  done
  local ours_median; ours_median=$(median "${samples[ours-$case]}")
  for j in "${!names[@]}"; do
    local ref_median; ref_median=$(median "${samples[ref-$case-$j]}")
    rows+=("$(printf '| %s | %.3f | %s | %.3f | %.3f |' "$case" "$ours_median" "${names[$j]//|/\\|}" "$ref_median" \
      "$(echo "$ours_median / $ref_median" | bc -l)")")
  done
}

# A real X display for the window's cases on screen (3x, 6x, 8x); without Xvfb they are left out.
xdisplay=""
if command -v Xvfb >/dev/null; then
  for n in $(seq 90 99); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    [[ -e /tmp/.X11-unix/X$n ]] && xdisplay=":$n"
    break
  done
fi
[[ -n "$xdisplay" ]] || echo "No Xvfb: the window's cases on a real display (3x, 6x, 8x) are left out."

echo "Running $runs alternating run(s) per case ..."
for n in 1 2; do
  compare "$n" "$bench analyse $data/case$n" \
    "lean reader" "$lean $data/case$n" \
    "find | xargs cat" "find $data/case$n -type f -print0 | xargs -0 cat > /dev/null"
done
compare 3 "$bench analyse $data/case3" \
  "lean reader" "$lean $data/case3" \
  "parallel lean reader" "$lean --depth $depth $data/case3" \
  "find | xargs cat" "find $data/case3 -type f -print0 | xargs -0 cat > /dev/null" \
  "tar | cat" "tar -cf - -C $data case3 | cat > /dev/null"
# What the window adds: the same analysis run by the real main window (offscreen),
# against the engine alone.
compare 3w "$bench analyse-window $data/case3" \
  "engine alone" "$bench analyse $data/case3"
# ... and on a real X display (Xvfb), where painting costs what it costs a user.
if [[ -n "$xdisplay" ]]; then
  compare 3x "QT_QPA_PLATFORM=xcb DISPLAY=$xdisplay $bench analyse-window $data/case3" \
    "engine alone" "$bench analyse $data/case3"
fi
compare 4 "$bench count $data/case3" \
  "find | wc -l" "find $data/case3 -type f | wc -l > /dev/null"
# The read-ahead: small files among larger ones, then two very large files
# (read alone) from the disk and from memory.
compare 8 "$bench analyse $data/case8" \
  "lean reader" "$lean $data/case8" \
  "parallel lean reader" "$lean --depth $depth $data/case8"
compare 8w "$bench analyse-window $data/case8" \
  "engine alone" "$bench analyse $data/case8"
if [[ -n "$xdisplay" ]]; then
  compare 8x "QT_QPA_PLATFORM=xcb DISPLAY=$xdisplay $bench analyse-window $data/case8" \
    "engine alone" "$bench analyse $data/case8"
fi
compare 9 "$bench analyse $data/case9" \
  "lean reader" "$lean $data/case9"
if wanted 9t; then
  mkdir -p "$work/huge"
  mount -t tmpfs -o "size=$((2 * huge_mib + 64))M" tmpfs "$work/huge"
  cp "$data"/case9/f* "$work/huge/"
  compare 9t "$bench analyse $work/huge" \
    "lean reader" "$lean $work/huge"
  umount "$work/huge"
fi
# Peak memory of the analysis of 1,000 and of many empty files: the walk's
# window is bounded, so it must not grow with the number of files.
if wanted 10; then
  for ((i = 0; i < runs; i++)); do
    run_one "mem-small" "$bench" analyse "$data/case10-small"
    run_one "mem-large" "$bench" analyse "$data/case10-large"
  done
fi

# Free space on a real block device: ext4 in an image, through a loop device with direct I/O.
mkdir -p "$work/ext4" "$work/tmpfs"
truncate -s "${fs_mib}M" "$work/ext4.img"
mkfs.ext4 -q -F -m 0 "$work/ext4.img"  # no reserve: every tool fills the same space
loopdev=$(losetup --direct-io=on -f --show "$work/ext4.img")
mount "$loopdev" "$work/ext4"
"$bench" freespace "$work/ext4" >/dev/null  # untimed: a fresh file system is slower on its first fill
fill_and_read="dd if=/dev/zero of=\$M/F bs=512K 2>/dev/null; sync; echo 3 > /proc/sys/vm/drop_caches; cat \$M/F > /dev/null; rm -f \$M/F"
f3="f3write \$M > /dev/null; f3read \$M > /dev/null; rm -f \$M/*.h2w"
compare 5 "$bench freespace $work/ext4" \
  "dd + cat" "M=$work/ext4; $fill_and_read" \
  "f3write + f3read" "M=$work/ext4; $f3"
# The checked fill and read-back: against our own unchecked run, and against f3,
# which stamps and checks every sector too.
compare 5v "$bench freespace-verify $work/ext4" \
  "ours, unchecked" "$bench freespace $work/ext4" \
  "f3write + f3read" "M=$work/ext4; $f3"
# What the checked fill's look back at what it wrote costs a sound drive.
compare 5s "$bench freespace-verify $work/ext4" \
  "ours, checked without the look back" "$bench freespace-verify-unsampled $work/ext4"

mount -t tmpfs -o "size=${fs_mib}M" tmpfs "$work/tmpfs"
compare 6 "$bench freespace $work/tmpfs" \
  "dd + cat" "M=$work/tmpfs; $fill_and_read"
compare 6w "$bench freespace-window $work/tmpfs" \
  "engine alone" "$bench freespace $work/tmpfs"
if [[ -n "$xdisplay" ]]; then
  compare 6x "QT_QPA_PLATFORM=xcb DISPLAY=$xdisplay $bench freespace-window $work/tmpfs" \
    "engine alone" "$bench freespace $work/tmpfs"
fi
compare 6v "$bench freespace-verify $work/tmpfs" \
  "ours, unchecked" "$bench freespace $work/tmpfs" \
  "f3write + f3read" "M=$work/tmpfs; $f3"

# ---------------------------------------------------------------- the table
echo
echo "| case | ours (s) | reference | reference (s) | ours / reference |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
if [[ -n "${samples[ours-3]:-}" && -n "${samples[ours-2]:-}" ]]; then
  files3=$(find "$data/case3" -type f ! -name .ready | wc -l)
  us_ours=$(echo "scale=1; $(median "${samples[ours-3]}") * 1000000 / $files3" | bc -l)
  us_lean=$(echo "scale=1; $(median "${samples[ref-3-0]}") * 1000000 / $files3" | bc -l)
  echo
  echo "Case 3, per file: ours $us_ours us, lean reader $us_lean us ($files3 files)."
  peak2=$(median "${peaks[ours-2]}")
  peak3=$(median "${peaks[ours-3]}")
  echo "Case 7, peak memory of the analysis: case 3 ${peak3} KiB, case 2 ${peak2} KiB, difference $(((peak3 - peak2) / 1024)) MiB."
fi
if [[ -n "${samples[mem-large]:-}" ]]; then
  peak_small=$(median "${peaks[mem-small]}")
  peak_large=$(median "${peaks[mem-large]}")
  echo "Case 10, peak memory of the analysis: 1000 files ${peak_small} KiB, $many_files files ${peak_large} KiB," \
    "difference $(((peak_large - peak_small) / 1024)) MiB (median seconds: $(median "${samples[mem-small]}")," \
    "$(median "${samples[mem-large]}"))."
fi

# The capacity probe against f3probe on simulated counterfeit and sound devices.
if wanted cap; then
  echo
  if ((quick)); then bash bench/capacity.sh --quick; else bash bench/capacity.sh --runs "$runs"; fi
fi
# The performance grid against fio on a loop device and on an image in memory.
if wanted perf; then
  echo
  if ((quick)); then BENCH_BUILD="$build" bash bench/performance.sh --quick; else BENCH_BUILD="$build" bash bench/performance.sh; fi
fi
