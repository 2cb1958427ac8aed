#!/usr/bin/env bash
# Benchmarks the performance grid (disktest --performances) against fio
# (Debian fio, io_uring, --direct=1) in one run, on the same drive and the
# same pattern: each of the eight figures (sequential 1 MiB at depth 8 and 1,
# random 4 KiB at depth 32 and 1, read and write) with the same block size,
# depth, test size, run length and number of runs (the best run kept, as ours
# keeps it). Two drives: ext4 on a loop device with direct I/O over an image
# on the disk, and the same over an image on tmpfs (what is left is the cost
# of the I/O path itself). Then the reads alone of the loop device itself
# (--lecture-seule), against fio's read jobs over the whole device. Ours and fio
# alternate `rounds` times, each first in turn; the table gives the medians and ours / fio (for
# the latencies fio / ours: above 1 is better, as for the rates), and our
# peak resident memory. Needs root (loop devices, mounts).
#
#   bash bench/performance.sh            1 GiB, 3 runs of 3 s, 3 rounds (some 20 minutes)
#   bash bench/performance.sh --quick    a few MiB, one short run: proves the harness works
# BENCH_BUILD names a build folder with disktest built (default: build).
set -euo pipefail
quick=0
rounds=3
while (($#)); do
  case "$1" in
    --quick) quick=1; rounds=1 ;;
    --rounds) rounds="$2"; shift ;;
    *) echo "usage: $0 [--quick] [--rounds N]" >&2; exit 2 ;;
  esac
  shift
done
[[ $(id -u) -eq 0 ]] || { echo "bench/performance.sh needs root (loop devices, mounts)" >&2; exit 2; }
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh fio time e2fsprogs util-linux python3
build="${BENCH_BUILD:-$PWD/build}"
cmake --build "$build" -j2 --target disktest >/dev/null
disktest="$build/disktest"

# The full run: the program's own defaults but for the runs, 3 of 3 s rather than 5 of 5 s, so
# that the whole bench stays within some minutes; PERF_SIZE_MIB, PERF_RUNS, PERF_SECONDS change them.
if ((quick)); then size_mib=16 runs=1 seconds=0.5; else size_mib=1024 runs=3 seconds=3; fi
size_mib=${PERF_SIZE_MIB:-$size_mib} runs=${PERF_RUNS:-$runs} seconds=${PERF_SECONDS:-$seconds}
image_mib=$((2 * size_mib + 128))  # room for our test file and fio's, one at a time, and the journal

work=$(mktemp -d /var/tmp/disktest-performance-XXXXXX)
loops=() mounts=()
cleanup() {
  local i d
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do mountpoint -q "${mounts[i]}" 2>/dev/null && umount "${mounts[i]}"; done
  for d in "${loops[@]}"; do losetup -d "$d" 2>/dev/null; done
  mountpoint -q "$work/tmpfs" 2>/dev/null && umount "$work/tmpfs"
  rm -rf "$work"
}
trap cleanup EXIT

# An ext4 drive on a loop device with direct I/O over IMAGE, mounted on $work/NAME; the
# device in $drive_device. Not in a subshell: the cleanup must know the device and the mount.
drive_device=""
make_drive() {  # name image
  local name=$1 image=$2
  truncate -s "${image_mib}M" "$image"
  mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$image"
  drive_device=$(losetup --direct-io=on -f --show "$image")
  loops+=("$drive_device")
  mkdir -p "$work/$name"
  mount "$drive_device" "$work/$name"
  mounts+=("$work/$name")
}

# The eight figures of one program's output, a line each: "key mbps iops mean_us p99_us".
# Keys: the cells' codes, seq1m_q8_read ... rnd4k_q1_write.
figures_of_ours() {  # json-lines-file
  python3 - "$1" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    try:
        event = json.loads(line)
    except ValueError:
        continue
    if event.get("event") != "perf_cell" or event.get("test") != "performance" or event.get("state") != "measured":
        continue
    print(event["cell"], event["bytes_per_second"] / 1e6, event["iops"], event["mean_latency_ns"] / 1e3,
          event["p99_latency_ns"] / 1e3)
PY
}

# fio's figures for the same eight jobs (or the four reads), each run `runs` times of `seconds`, the best kept.
run_fio() {  # target size-bytes reads-only output
  local target=$1 size=$2 readonly=$3 out=$4
  local -a jobs=("seq1m_q8 1M 8 read write" "seq1m_q1 1M 1 read write" "rnd4k_q32 4k 32 randread randwrite"
                 "rnd4k_q1 4k 1 randread randwrite")
  : > "$out"
  local job key bs depth reading writing direction rw i
  for job in "${jobs[@]}"; do
    read -r key bs depth reading writing <<<"$job"
    for direction in read write; do
      [[ $direction == write && $readonly == 1 ]] && continue
      rw=$reading; [[ $direction == write ]] && rw=$writing
      for ((i = 0; i < runs; i++)); do
        fio --name="$key" --filename="$target" --size="$size" --direct=1 --ioengine=io_uring --rw="$rw" \
            --bs="$bs" --iodepth="$depth" --runtime="$(awk -v s="$seconds" 'BEGIN { printf "%dms", s * 1000 }')" --time_based --lat_percentiles=1 \
            --randrepeat=0 --refill_buffers --norandommap $([[ $readonly == 1 ]] && echo --readonly) \
            --output-format=json 2>/dev/null |
          python3 -c '
import json, sys
job = json.load(sys.stdin)["jobs"][0]
side = job[sys.argv[2]]
print(sys.argv[1], side["bw_bytes"] / 1e6, side["iops"], side["lat_ns"]["mean"] / 1e3,
      side["lat_ns"]["percentile"]["99.000000"] / 1e3)' "${key}_$direction" "$direction" >> "$out.all"
      done
    done
  done
  # The best run of each figure, by its rate.
  sort -k1,1 -k2,2gr "$out.all" | awk '!seen[$1]++' > "$out"
  rm -f "$out.all"
}

median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
declare -A ours_rate ours_iops ours_mean ours_p99 fio_rate fio_iops fio_mean fio_p99
peaks=""
record() {  # side case file
  local side=$1 case=$2 file=$3 key rate iops mean p99
  while read -r key rate iops mean p99; do
    if [[ $side == ours ]]; then
      ours_rate[$case/$key]+="$rate " ours_iops[$case/$key]+="$iops " ours_mean[$case/$key]+="$mean " ours_p99[$case/$key]+="$p99 "
    else
      fio_rate[$case/$key]+="$rate " fio_iops[$case/$key]+="$iops " fio_mean[$case/$key]+="$mean " fio_p99[$case/$key]+="$p99 "
    fi
  done < "$file"
}

# One run of ours on a case, its figures recorded.
run_ours() {  # case target readonly
  local case=$1 target=$2 readonly=$3
  local -a options=(--passes "$runs" --duree "$seconds" --json)
  if ((readonly)); then options+=(--lecture-seule); else options+=(--taille "${size_mib}M"); fi
  sync; echo 3 > /proc/sys/vm/drop_caches
  /usr/bin/time -f '%M' -o "$work/peak" "$disktest" --performances "$target" "${options[@]}" > "$work/ours.json" 2> "$work/ours.err" ||
    { echo "  $case: disktest failed:"; cat "$work/ours.err"; tail -n 3 "$work/ours.json"; }
  peaks+="$(tail -n1 "$work/peak") "
  figures_of_ours "$work/ours.json" > "$work/ours.figures"
  record ours "$case" "$work/ours.figures"
}

# fio on the same case: the device itself, or a file of the same size where ours put its own.
run_reference() {  # case target readonly
  local case=$1 target=$2 readonly=$3
  sync; echo 3 > /proc/sys/vm/drop_caches
  if ((readonly)); then
    # Ours reads the whole device: fio spreads over as much.
    run_fio "$target" "$(( $(blockdev --getsize64 "$target") >> 20 << 20 ))" 1 "$work/fio.figures"
  else
    run_fio "$target/fio-performance.bin" "$((size_mib << 20))" 0 "$work/fio.figures"
    rm -f "$target/fio-performance.bin"
  fi
  record fio "$case" "$work/fio.figures"
}

# The rounds of a case: ours first in the even rounds, fio first in the odd ones, so that
# neither always finds the other's traces (the host's cache of a disk image) before it.
bench_case() {  # case target readonly
  local r
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then run_ours "$@"; run_reference "$@"; else run_reference "$@"; run_ours "$@"; fi
  done
}

echo "== Test size ${size_mib} MiB, $runs run(s) of $seconds s each, the best kept; $rounds round(s), alternating"
make_drive disk "$work/disk.img"
disk_device=$drive_device
bench_case disk "$work/disk" 0
mkdir -p "$work/tmpfs"
mount -t tmpfs -o "size=$((image_mib + 64))M" tmpfs "$work/tmpfs"
make_drive memory "$work/tmpfs/memory.img"
bench_case memory "$work/memory" 0
# The device's own reads: its file system unmounted, the device read whole by both.
umount "$work/disk"
bench_case device "$disk_device" 1

ratio() { python3 -c 'import sys; a, b = map(float, sys.argv[1:]); print("%.3f" % (a / b if b else 0))' "$1" "$2"; }
echo
echo "| drive | figure | ours MB/s | fio MB/s | ours/fio | ours IOPS | fio IOPS | ours/fio | mean µs ours / fio | p99 µs ours / fio |"
echo "|---|---|---|---|---|---|---|---|---|---|"
worst=""
for case in disk memory device; do
  for key in seq1m_q8_read seq1m_q1_read rnd4k_q32_read rnd4k_q1_read seq1m_q8_write seq1m_q1_write rnd4k_q32_write rnd4k_q1_write; do
    [[ -n "${fio_rate[$case/$key]:-}" ]] || continue
    o_rate=$(median "${ours_rate[$case/$key]:-0}") f_rate=$(median "${fio_rate[$case/$key]}")
    o_iops=$(median "${ours_iops[$case/$key]:-0}") f_iops=$(median "${fio_iops[$case/$key]}")
    o_mean=$(median "${ours_mean[$case/$key]:-0}") f_mean=$(median "${fio_mean[$case/$key]}")
    o_p99=$(median "${ours_p99[$case/$key]:-0}") f_p99=$(median "${fio_p99[$case/$key]}")
    r=$(ratio "$o_rate" "$f_rate")
    worst+="$r "
    printf '| %s | %s | %.1f | %.1f | %s | %.0f | %.0f | %s | %.1f / %.1f | %.1f / %.1f |\n' "$case" "$key" \
      "$o_rate" "$f_rate" "$r" "$o_iops" "$f_iops" "$(ratio "$o_iops" "$f_iops")" "$o_mean" "$f_mean" "$o_p99" "$f_p99"
  done
done
echo
echo "Lowest ours/fio rate: $(tr ' ' '\n' <<<"$worst" | grep -v '^$' | sort -g | head -n1) (target 0.95)"
echo "disktest peak resident memory: $(median "$peaks") KiB (median; target under 65536 KiB)"
