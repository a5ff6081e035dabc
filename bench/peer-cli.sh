#!/usr/bin/env bash
# Peer comparison of whole processes: `velkey key` with the parameter defaults (the automatic
# mask keys the picture) against ffmpeg's chromakey filter, and against the floor of any
# conversion with the same libraries, a plain read and write of the TIFF by OpenImageIO's own
# oiiotool, on one generated 24-megapixel portrait with fine hair, each command run as a user
# would run it: read the file, key, write the result.
# A report, not a test: it exits 0 unless a command fails to run.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/peer-cli.sh
Times `velkey key` on the portrait as a 16-bit TIFF (uncompressed), an 8-bit JPEG and an 8-bit
PNG, ffmpeg chromakey (PNG in, PNG out) on the same PNG, and `oiiotool` reading and writing the
TIFF (the floor: the same libraries, no keying), in the same run: the median wall time and
processor time (user + system) of PEER_RUNS runs of each and the peak resident memory, then
velkey's TIFF time as a multiple of the floor's. velkey gets an empty configuration folder (so
no stored user defaults) and an empty output folder on every run; ffmpeg gets as many threads
as velkey has processors. Installs ffmpeg, oiiotool and GNU time when missing.
Environment: VELKEY_BUILD_DIR (Release build directory, default build/), PEER_RUNS (3).
EOF
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
"") ;;
*) usage >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELKEY_BUILD_DIR:-$root/build}
runs=${PEER_RUNS:-3}
threads=$(nproc)
similarity=0.05 # chromakey: UV distance below which a pixel is backing
blend=0.07      # and the width of the soft ramp above it

fail() {
    echo "peer-cli: $*" >&2
    exit 1
}

# ffmpeg and GNU time are needed by this comparison only.
missing=()
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
command -v oiiotool >/dev/null || missing+=(openimageio-tools)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "installing ${missing[*]}..." >&2
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
fi

"$root/scripts/bootstrap"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$type" = Release ] || fail "$build is a '$type' build; the timings need Release"
log=$build/peer-cli-build.log
if ! cmake --build "$build" -j2 --target velkey velkey_make_samples >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
velkey=$build/hostapp/velkey
"$velkey" key --help >/dev/null 2>&1 || fail "$velkey has no working 'key' command"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
info=$("$build/samples/velkey_make_samples" green 6000x4000 "$work/portrait.pam")
size=$(sed -n 's/.*size=\([0-9x]*\).*/\1/p' <<<"$info")
backing=$(sed -n 's/.*backing=\([0-9A-Fa-f]*\).*/\1/p' <<<"$info")
convert "$work/portrait.pam" -depth 16 -compress None "$work/portrait.tif"
convert "$work/portrait.pam" -depth 8 -quality 92 "$work/portrait.jpg"
convert "$work/portrait.pam" -depth 8 "$work/portrait.png"
rm "$work/portrait.pam"

# Runs a command under GNU time; prints "seconds peak-KB processor-seconds".
timed() {
    if ! /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "failed: $*"
    fi
    tail -n 1 "$work/time" | awk '{ print $1, $2, $3 + $4 }'
}

# Fresh configuration and output folders, then one keying of picture $1.
velkey_run() {
    rm -rf "$work/config" "$work/out"
    mkdir "$work/config" "$work/out"
    timed env XDG_CONFIG_HOME="$work/config" "$velkey" key "$work/$1" --out "$work/out" --quiet
    [ -f "$work/out/${1%.*} (Velkey).${1##*.}" ] || fail "velkey key wrote no result for $1"
}

ffmpeg_run() {
    rm -rf "$work/out"
    mkdir "$work/out"
    timed ffmpeg -y -nostdin -loglevel error -threads "$threads" -filter_threads "$threads" \
        -i "$work/$1" -vf "format=yuva444p,chromakey=0x$backing:$similarity:$blend" \
        -frames:v 1 "$work/out/$1"
    [ -f "$work/out/$1" ] || fail "ffmpeg wrote no result for $1"
}

# A plain read and write of picture $1 by OpenImageIO.
oiiotool_run() {
    rm -rf "$work/out"
    mkdir "$work/out"
    timed oiiotool "$work/$1" -o "$work/out/$1"
    [ -f "$work/out/$1" ] || fail "oiiotool wrote no result for $1"
}

# The commands of one run, alternated run by run so that all see the same machine load.
rows=("velkey_run portrait.tif" "velkey_run portrait.jpg" "velkey_run portrait.png"
    "ffmpeg_run portrait.png" "oiiotool_run portrait.tif")
declare -A seconds kilobytes cpu
for _ in $(seq "$runs"); do
    for row in "${rows[@]}"; do
        out=$(${row% *} "${row#* }")
        read -r t kb c <<<"$out"
        seconds[$row]+="$t " kilobytes[$row]+="$kb " cpu[$row]+="$c "
    done
done

# Of a list of numbers: the median, the largest in MB (from KB), and the ratio of two.
median() {
    tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ t[NR] = $1 }
        END { printf "%.2f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
peak_mb() {
    tr ' ' '\n' <<<"$1" | grep . | sort -g | tail -n 1 | awk '{ printf "%.0f", $1 / 1024 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

peer="ffmpeg_run portrait.png"
peer_s=$(median "${seconds[$peer]}") peer_mb=$(peak_mb "${kilobytes[$peer]}")
echo "picture $size, backing #$backing, $threads processors, median of $runs runs"
line() { printf '%-17s %-24s %8s %8s %8s %12s %12s\n' "$@"; }
line command file seconds "cpu s" "peak MB" "time ratio" "memory ratio"
for row in "${rows[@]}"; do
    s=$(median "${seconds[$row]}") c=$(median "${cpu[$row]}") mb=$(peak_mb "${kilobytes[$row]}")
    file=${row#* }
    [[ $file == *.tif ]] && file+=" (16-bit)" || file+=" (8-bit)"
    case $row in
    velkey_run*)
        line "velkey key" "$file" "$s" "$c" "$mb" "$(ratio "$s" "$peer_s")" \
            "$(ratio "$mb" "$peer_mb")"
        ;;
    ffmpeg_run*) line "ffmpeg chromakey" "$file" "$s" "$c" "$mb" - - ;;
    *) line "oiiotool (floor)" "$file" "$s" "$c" "$mb" - - ;;
    esac
done
echo "ratios: velkey against ffmpeg on the PNG (below 1: velkey is faster or smaller)"
tif="velkey_run portrait.tif" floor="oiiotool_run portrait.tif"
echo "velkey key on the TIFF against the oiiotool floor (goal: at most 1.3):" \
    "$(ratio "$(median "${seconds[$tif]}")" "$(median "${seconds[$floor]}")") in time," \
    "$(ratio "$(median "${cpu[$tif]}")" "$(median "${cpu[$floor]}")") in processor time"
