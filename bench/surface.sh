#!/usr/bin/env bash
# Benchmarks the surface scan (disktest --surface) against the standard tools
# on a sound 1 GiB loop device (direct I/O, read-only), each run from a cold
# cache: dd with direct reads of 1 MiB, and badblocks in its read-only mode.
# Then the memory of a scan of a device that claims 2 TB (a sparse faulty image
# served by tests/faultfs): the scan runs SURFACE_BIG_SECONDS (default 20) and
# is stopped with SIGTERM; its peak resident memory is what the table gives.
# Needs root (loop devices, cache drops, FUSE).
#
#   bash bench/surface.sh [--runs N]
# BENCH_BUILD names a build folder with disktest and faultfs built (default: build).
set -euo pipefail
runs=3
[[ "${1:-}" == "--runs" ]] && runs="$2"
[[ $(id -u) -eq 0 ]] || { echo "bench/surface.sh needs root (loop devices, cache drops, FUSE)" >&2; exit 2; }
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh time e2fsprogs util-linux
build="${BENCH_BUILD:-$PWD/build}"
cmake --build "$build" -j2 --target disktest faultfs >/dev/null
disktest="$build/disktest"
faultfs="$build/tests/faultfs/faultfs"

work=$(mktemp -d /var/tmp/disktest-surface-XXXXXX)
loopdev="" bigdev="" daemon=""
cleanup() {
  [[ -n "$loopdev" ]] && losetup -d "$loopdev" 2>/dev/null
  [[ -n "$bigdev" ]] && losetup -d "$bigdev" 2>/dev/null
  mountpoint -q "$work/fuse/drive" 2>/dev/null && umount -l "$work/fuse/drive"
  [[ -n "$daemon" ]] && kill "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }
median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# Seconds and peak KiB of one command, from a cold cache.
timed() {
  drop_caches
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time"  # after "Command exited with non-zero status N", if any
}

echo "== A sound 1 GiB device (loop, direct I/O, read-only), $runs runs each, cold cache"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/sound.img"
loopdev=$(losetup --find --show --direct-io=on -r "$work/sound.img")
ours="" dd_s="" bb_s="" ours_kib=""
for ((i = 0; i < runs; i++)); do
  read -r s k < <(timed "$disktest" --surface "$loopdev"); ours+=" $s"; ours_kib+=" $k"
  read -r s k < <(timed dd if="$loopdev" of=/dev/null iflag=direct bs=1M); dd_s+=" $s"
  read -r s k < <(timed badblocks -sv "$loopdev"); bb_s+=" $s"
done
o=$(median "$ours") d=$(median "$dd_s") b=$(median "$bb_s")
printf '%-34s %10s %10s\n' "" "seconds" "ours/ref"
printf '%-34s %10s %10s\n' "disktest --surface" "$o" ""
printf '%-34s %10s %10s\n' "dd iflag=direct bs=1M" "$d" "$(echo "scale=3; $o / $d" | bc)"
printf '%-34s %10s %10s\n' "badblocks -sv (read-only)" "$b" "$(echo "scale=3; $o / $b" | bc)"
printf 'disktest peak memory: %s KiB (median)\n' "$(median "$ours_kib")"
echo "runs: ours [$ours ] dd [$dd_s ] badblocks [$bb_s ]"

big_seconds=${SURFACE_BIG_SECONDS:-20}
echo "== A device that claims 2 TB (sparse faulty image), scanned ${big_seconds} s then stopped by SIGTERM"
mkdir -p "$work/fuse/drive"
echo "size $((2 * 1024 * 1024 * 1024 * 1024))" > "$work/fuse/medium"
: > "$work/fuse/control"
"$faultfs" --image "$work/fuse" "$work/fuse/drive" > "$work/fuse/daemon.log" 2>&1 &
daemon=$!
for _ in $(seq 100); do mountpoint -q "$work/fuse/drive" && break; sleep 0.1; done
bigdev=$(losetup --find --show --direct-io=on -r "$work/fuse/drive/image")
drop_caches
/usr/bin/time -f "%e %M" -o "$work/bigtime" "$disktest" --surface "$bigdev" --json > "$work/big.json" 2>/dev/null &
timer=$!
sleep "$big_seconds"
pkill -TERM -P "$timer" -x disktest || true
wait "$timer" || true
read -r s k < <(tail -1 "$work/bigtime")
read_bytes=$(grep '"event":"summary"' "$work/big.json" | sed 's/.*"bytes_read":\([0-9]*\).*/\1/')
echo "size $(blockdev --getsize64 "$bigdev") bytes; read $read_bytes bytes in $s s before the stop"
echo "peak resident memory: $k KiB"
