#!/usr/bin/env bash
# The checked free-space test on counterfeit sticks, against the time the
# stick's real part takes to write and read back: ext4 formatted as sticks come
# (tables packed at the start) on a loop device with direct I/O over a faulty
# image (tests/faultfs) that claims 2 GiB and keeps 256 MiB, wrapping what lies
# past that over its start, or dropping it. Each run on a fresh image.
#   ours:      disktest-bench freespace-verify, from start to verdict (the
#              read-back of what was written and the deletion included)
#   reference: dd writing 224 MiB (conv=fdatasync), then cat reading it back
# Needs root.
#   bash bench/counterfeit.sh [--runs N]
set -euo pipefail
trap 'echo "bench/counterfeit.sh: failed at line $LINENO" >&2' ERR
runs=5
[[ "${1:-}" == "--runs" ]] && runs=$2
[[ $(id -u) -eq 0 ]] || { echo "bench/counterfeit.sh needs root" >&2; exit 2; }
cd "$(dirname "$0")/.."
project=$(pwd)
bash scripts/install-deps.sh >/dev/null
build="$project/build-bench-fakes"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target disktest-bench faultfs >/dev/null
bench="$build/bench/disktest-bench"
faultfs="$build/tests/faultfs/faultfs"

work=$(mktemp -d)
daemon="" loopdev=""
teardown() {
  mountpoint -q "$work/fs" 2>/dev/null && umount "$work/fs"
  [[ -n "$loopdev" ]] && losetup -d "$loopdev" 2>/dev/null
  loopdev=""
  mountpoint -q "$work/mnt" 2>/dev/null && fusermount3 -u "$work/mnt" 2>/dev/null
  if [[ -n "$daemon" ]]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  daemon=""
  rm -rf "$work/state" "$work/mnt" "$work/fs"
}
trap 'teardown; rm -rf "$work"' EXIT

# A fresh stick: the faulty image served, attached, formatted and mounted on $work/fs.
fresh_stick() {  # wrap|limbo
  teardown
  mkdir -p "$work/state" "$work/mnt" "$work/fs"
  printf 'size %s\n%s %s\n' $((2048 << 20)) "$1" $((256 << 20)) > "$work/state/medium"
  "$faultfs" --image "$work/state" "$work/mnt" 2>"$work/daemon.err" &
  daemon=$!
  for _ in $(seq 100); do [[ -f "$work/mnt/image" ]] && break; sleep 0.05; done
  loopdev=$(losetup --direct-io=on -f --show "$work/mnt/image")
  mkfs.ext4 -q -F -m 0 -E packed_meta_blocks=1 "$loopdev"
  mount "$loopdev" "$work/fs"
  sync; echo 3 > /proc/sys/vm/drop_caches
}
median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "| stick | ours to verdict (s) | ours to early stop (s) | written (MiB) | dd 224 MiB + cat (s) | ratio |"
echo "|---|---|---|---|---|---|"
for kind in wrap limbo; do
  ours="" stops="" refs="" written=""
  for ((i = 0; i < runs; i++)); do
    fresh_stick "$kind"
    "$bench" freespace-verify "$work/fs" >"$work/out" 2>"$work/err" || true
    ours+="$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/out" | tail -n1) "
    stops+="$(sed -n 's/^early_stop=\([0-9.]*\).*/\1/p' "$work/out") "
    w=$(sed -n 's/^early_stop=.* written=\([0-9]*\)/\1/p' "$work/out")
    [[ -n "$w" ]] || { echo "  $kind, run $i: no early stop:" >&2; cat "$work/err" "$work/out" >&2; w=0; }
    written+="$((w >> 20)) "
    fresh_stick "$kind"
    start=$(date +%s.%N)
    dd if=/dev/zero of="$work/fs/F" bs=1M count=224 conv=fdatasync 2>/dev/null
    echo 3 > /proc/sys/vm/drop_caches
    cat "$work/fs/F" > /dev/null
    end=$(date +%s.%N)
    refs+="$(echo "$end - $start" | bc -l) "
  done
  o=$(median "$ours") s=$(median "$stops") r=$(median "$refs") w=$(median "$written")
  printf '| %s | %.3f | %.3f | %s | %.3f | %.3f |\n' "$kind" "$o" "$s" "$w" "$r" "$(echo "$o / $r" | bc -l)"
done
