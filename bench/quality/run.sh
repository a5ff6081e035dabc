#!/usr/bin/env bash
# The keying quality report: generated green- and blue-screen scenes with exact truth, keyed by
# the plug-in's methods and by ffmpeg's chromakey + despill (key colour = the backing's true
# mean; its similarity and blend tuned once per run on the easy portrait by alpha MSE), scored
# for alpha (SAD, MSE, gradient), edge colour, backing left and holes. Prints one table per
# metric and writes the CSV. A report, not a test: it exits 0 whatever the figures.
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: bench/quality/run.sh
Builds quality_bench, writes the scenes, runs the ffmpeg baseline, prints the tables and writes
quality.csv beside the scenes. Installs ffmpeg when missing.
Environment: VELKEY_BENCH_DIR (build dir, default build-bench), QUALITY_DIR (scenes and
results, default <build dir>/quality).
USAGE
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
"") ;;
*) usage >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${VELKEY_BENCH_DIR:-$root/build-bench}
work=${QUALITY_DIR:-$build/quality}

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
log=$build/quality-build.log
if ! cmake --build "$build" -j2 --target quality_bench >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
bench=$build/bench/quality/quality_bench

rm -rf "$work"
"$bench" inputs "$work"

# chromakey (similarity, blend) then despill, on one scene into one raw result.
ffmpeg_key() { # scene similarity blend output
    local name=$1 w h screen hex
    read -r _ w h screen hex < <(grep "^$name " "$work/scenes.txt")
    ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt rgba64le -s "${w}x$h" \
        -i "$work/$name.raw" \
        -vf "format=yuva444p16,chromakey=0x$hex:$2:$3,format=gbrap16le,despill=type=$screen,format=rgba64le" \
        -f rawvideo -pix_fmt rgba64le -y "$4"
}

best="" best_mse=""
for similarity in 0.02 0.04 0.06 0.08 0.10 0.13 0.16 0.20 0.25 0.30; do
    for blend in 0.0 0.02 0.05 0.08 0.12 0.16 0.20; do
        ffmpeg_key easy-green "$similarity" "$blend" "$work/tune.out"
        mse=$("$bench" mse easy-green "$work/tune.out")
        if [ -z "$best" ] || awk "BEGIN{exit !($mse < $best_mse)}"; then
            best="$similarity $blend" best_mse=$mse
        fi
    done
done
rm -f "$work/tune.out"
read -r similarity blend <<<"$best"
echo "ffmpeg chromakey tuned on easy-green: similarity $similarity, blend $blend (alpha MSE x1000 $best_mse)"

while read -r name _; do
    ffmpeg_key "$name" "$similarity" "$blend" "$work/$name.ffmpeg.raw"
done <"$work/scenes.txt"

"$bench" score "$work" "$work/quality.csv"
echo "CSV: $work/quality.csv"
