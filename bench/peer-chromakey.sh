#!/usr/bin/env bash
# Peer comparison: ffmpeg's chromakey filter against the keying engine on the same 24-megapixel
# 16-bit green-screen picture, both on two threads, plus the two-thread memory-copy floor.
# A report, not a test: it exits 0 whether or not the targets are met.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/peer-chromakey.sh
Times ffmpeg chromakey (yuva444p16, 2 threads) against doVekProc (16-bit, float path, 2 threads)
and a 2-thread memcpy of the picture. Installs ffmpeg when missing.
Environment: VELKEY_BENCH_DIR (build dir, default build-bench), PEER_RUNS (5), PEER_FRAMES (4).
EOF
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
"") ;;
*) usage >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELKEY_BENCH_DIR:-$root/build-bench}
runs=${PEER_RUNS:-5}
frames=${PEER_FRAMES:-4}
similarity=0.05 # chromakey: UV distance below which a pixel is backing
blend=0.07      # and the width of the soft ramp above it

# ffmpeg is needed by this comparison only.
if ! command -v ffmpeg >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "installing ffmpeg..." >&2
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends ffmpeg >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKEY_BENCH=ON >/dev/null
fi
log=$build/peer-build.log
if ! cmake --build "$build" -j2 --target keying_bench write_greenscreen_raw >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
info=$("$build/bench/write_greenscreen_raw" "$work/frame.raw")
size=$(sed -n 's/.*size=\([0-9x]*\).*/\1/p' <<<"$info")
backing=$(sed -n 's/.*backing=\([0-9A-Fa-f]*\).*/\1/p' <<<"$info")

# Wall time of the transcode loop (ffmpeg -benchmark rtime) for one filter chain fed $frames
# copies of the picture.
ffmpeg_time() {
    local t
    t=$(ffmpeg -hide_banner -nostdin -benchmark -filter_threads 2 -threads 2 \
        -stream_loop $((frames - 1)) -f rawvideo -pix_fmt rgba64le -s "$size" \
        -i "$work/frame.raw" -vf "format=yuva444p16,$1" -f null - 2>&1 |
        sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    [ -n "$t" ] || { echo "ffmpeg failed on: $1" >&2; exit 1; }
    echo "$t"
}

# $runs runs of each chain, alternating so that both see the same machine load.
keyed="" plain=""
for _ in $(seq "$runs"); do
    t=$(ffmpeg_time "chromakey=0x$backing:$similarity:$blend")
    keyed+="$t "
    t=$(ffmpeg_time null)
    plain+="$t "
done

"$build/bench/keying_bench" --benchmark_filter='^(BM_doVekProc/threads:2/|BM_MemoryFloor)' \
    --benchmark_repetitions="$runs" --benchmark_format=json >"$work/engine.json" 2>/dev/null

python3 - "$work/engine.json" "$keyed" "$plain" "$frames" "$backing" "$size" <<'EOF'
import json, sys

path, keyed, plain, frames, backing, size = sys.argv[1:]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
best = {}
for b in json.load(open(path))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"].split("/")[0]
    ms = b["real_time"] * scale[b["time_unit"]]
    best[name] = min(ms, best.get(name, ms))
per_frame = lambda times: min(float(t) for t in times.split()) * 1e3 / int(frames)
keyed, plain = per_frame(keyed), per_frame(plain)
peer = keyed - plain
engine, floor = best["BM_doVekProc"], best["BM_MemoryFloor"]

def verdict(ratio, target):
    return "meets" if ratio <= target else "MISSES"

print(f"picture {size} rgba64le, backing #{backing}, 2 threads, best of runs")
print(f"ffmpeg chromakey own time  {peer:8.1f} ms/frame"
      f"  (chain {keyed:.1f}, with null instead {plain:.1f})")
print(f"engine doVekProc           {engine:8.1f} ms/frame")
print(f"memcpy floor               {floor:8.1f} ms/frame")
if peer > 0:
    r1 = engine / peer
    print(f"engine / ffmpeg  {r1:6.3f}  target <= 0.35: {verdict(r1, 0.35)}")
else:
    print("engine / ffmpeg  n/a (the filter's own time did not exceed the noise)")
r2 = engine / floor
print(f"engine / floor   {r2:6.3f}  target <= 8:    {verdict(r2, 8)}")
EOF
