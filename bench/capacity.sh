#!/usr/bin/env bash
# Benchmarks the capacity probe (disktest --capacite) against f3probe in its
# non-destructive mode (the default, which restores what it wrote), in one run,
# on the same simulated devices: faulty images served by tests/faultfs and
# attached to loop devices with direct I/O, so that every request reaches the
# "medium". A fresh device for every run of every tool.
#   wrap   claims 4 GiB, keeps 256 MiB: the addresses past it wrap onto its start
#   limbo  claims 4 GiB, keeps 256 MiB: what is written past it is lost (reads zeros)
#   sound  1 GiB, all of it kept
#   odd    claims 1 GiB, wraps at 250,000,000 bytes (no multiple of a MiB, nor of a sector)
#   last   claims 4 GiB, keeps 256 MiB, reads past it the last 4 KiB written there
#   cache  claims 4 GiB, keeps 256 MiB, loses the rest behind a write cache of 256 MiB
# Each run is timed from start to exit (/usr/bin/time), peak memory too; our
# verdict and real capacity (within 1 MiB) are checked, and f3probe's verdict
# and usable size shown. Targets: our time <= max(f3probe's, 2 s), our peak
# memory <= 64 MiB. A wrong verdict ends the script with status 1.
# Needs root (loop devices, FUSE).
#
#   bash bench/capacity.sh [--runs N]   the medians of N runs each (default 3)
#   bash bench/capacity.sh --quick      one run each, to prove the harness works
# BENCH_BUILD names a build folder with the tests (faultfs) to use.
set -euo pipefail
runs=3
while (($#)); do
  case "$1" in
    --quick) runs=1 ;;
    --runs) runs="$2"; shift ;;
    *) echo "usage: $0 [--quick] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
[[ $(id -u) -eq 0 ]] || { echo "bench/capacity.sh needs root (loop devices, FUSE)" >&2; exit 2; }
cd "$(dirname "$0")/.."
project=$(pwd)
bash scripts/install-missing.sh f3 time bc util-linux python3 fuse3 >/dev/null
build="${BENCH_BUILD:-$project/build-bench-fakes}"
[[ -n "${BENCH_BUILD:-}" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target disktest faultfs >/dev/null
disktest="$build/disktest"
faultfs="$build/tests/faultfs/faultfs"

work=$(mktemp -d /var/tmp/disktest-capacity-XXXXXX)
daemon="" loopdev=""
teardown() {
  [[ -n "$loopdev" ]] && losetup -d "$loopdev" 2>/dev/null
  loopdev=""
  mountpoint -q "$work/mnt" 2>/dev/null && fusermount3 -u "$work/mnt" 2>/dev/null
  if [[ -n "$daemon" ]]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  daemon=""
  rm -rf "$work/state" "$work/mnt"
}
trap 'teardown; rm -rf "$work"' EXIT

# A fresh simulated device, attached with direct I/O to $loopdev.
fresh_device() {  # medium description
  teardown
  mkdir -p "$work/state" "$work/mnt"
  printf '%b' "$1" > "$work/state/medium"
  : > "$work/state/control"
  "$faultfs" --image "$work/state" "$work/mnt" 2>"$work/daemon.err" &
  daemon=$!
  for _ in $(seq 100); do [[ -f "$work/mnt/image" ]] && break; sleep 0.05; done
  loopdev=$(losetup --direct-io=on -f --show "$work/mnt/image")
  [[ $(cat "/sys/block/${loopdev#/dev/}/loop/dio") == 1 ]] || { echo "no direct I/O on $loopdev" >&2; exit 1; }
}
median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# Seconds and peak KiB of one command, its output in $work/out.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || true
  tail -1 "$work/time"  # after "Command exited with non-zero status N", if any
}

MiB=$((1 << 20))
GiB=$((1 << 30))
names=(wrap limbo sound odd last cache)
media=("size $((4 * GiB))\nwrap $((256 * MiB))\n" "size $((4 * GiB))\nlimbo $((256 * MiB))\n" "size $GiB\n"
       "size $GiB\nwrap 250000000\n" "size $((4 * GiB))\nlimbo $((256 * MiB)) last\n"
       "size $((4 * GiB))\nlimbo $((256 * MiB))\ncache $((256 * MiB))\n")
verdicts=(wraps loses_writes authentic wraps loses_writes loses_writes)
capacities=($((256 * MiB)) $((256 * MiB)) $GiB 250000000 $((256 * MiB)) $((256 * MiB)))

status=0
rows=()
for i in "${!names[@]}"; do
  ours="" ours_kib="" refs="" ref_kib="" found="" ref_found=""
  for ((run = 0; run < runs; run++)); do
    fresh_device "${media[$i]}"
    read -r s k < <(timed "$disktest" --capacite "$loopdev" --json)
    ours+=" $s" ours_kib+=" $k"
    # The verdict and the real capacity, within 1 MiB below the truth.
    got=$(python3 - "$work/out" "${verdicts[$i]}" "${capacities[$i]}" <<'PY'
import json, sys
def event(line):
    try:
        return json.loads(line)
    except ValueError:
        return {}
summary = [e for e in map(event, open(sys.argv[1])) if e.get("event") == "summary"]
s = summary[-1] if summary else {}
verdict, capacity = s.get("verdict"), s.get("real_capacity_bytes", -1)
right = verdict == sys.argv[2] and int(sys.argv[3]) - (1 << 20) < capacity <= int(sys.argv[3])
print(("" if right else "WRONG ") + f"{verdict} {capacity / (1 << 20):.2f} MiB")
PY
)
    found="$got"
    if [[ "$got" == WRONG* ]]; then
      echo "${names[$i]}, run $run: $got" >&2; cat "$work/err" >&2; tail -3 "$work/out" >&2; status=1
    fi
    fresh_device "${media[$i]}"
    read -r s k < <(timed f3probe "$loopdev")
    refs+=" $s" ref_kib+=" $k"
    verdict=$(sed -n 's/^Good news: .* is \(the real thing\)$/\1/p; s/^Bad news: .* is \(.*\)$/\1/p' "$work/out" | head -1)
    usable=$(sed -n 's/^[[:space:]]*\*Usable\* size: \([0-9.]* [KMGT]*B\).*/\1/p' "$work/out")
    ref_found="${verdict:-no verdict}, usable ${usable:-?}"
  done
  o=$(median "$ours") r=$(median "$refs") ok=$(median "$ours_kib") rk=$(median "$ref_kib")
  target=$(echo "if ($r > 2) $r else 2" | bc -l)
  mark=$([[ $(echo "$o <= $target" | bc -l) == 1 ]] && echo "yes" || echo "NO")
  mem_mark=$([[ $ok -le $((64 * 1024)) ]] && echo "yes" || echo "NO")
  rows+=("$(printf '| %s | %s | %.2f | %s | %.2f | %.2f | %s | %s | %s | %s |' "${names[$i]}" "$found" "$o" \
    "$ref_found" "$r" "$(echo "$o / $r" | bc -l)" "$mark" "$((ok / 1024))" "$mem_mark" "$((rk / 1024))")")
  echo "${names[$i]}: ours [$ours ] s, [$ours_kib ] KiB; f3probe [$refs ] s, [$ref_kib ] KiB"
done
echo
echo "| device | ours: verdict, capacity | ours (s) | f3probe: verdict | f3probe (s) | ours / f3probe |" \
  "within max(f3probe, 2 s) | ours peak (MiB) | within 64 MiB | f3probe peak (MiB) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
exit $status
