#!/bin/bash
# scripts/key-parallel on this machine: a failed picture makes the exit code non-zero, and the
# same command again keys only what the log does not list as done.
set -u
script=$1 velkey=$2 samples=$3
dir=$(mktemp -d) && trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME=$dir/config
mkdir "$dir/in"
cp "$samples/portrait-green.png" "$dir/in/a.png"
printf '%s\n' "$dir/in/a.png" "$dir/in/b.jpg" > "$dir/list"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$script" --jobs 2 --velkey "$velkey" "$dir/list" "$dir/log" -- --out "$dir/out" && fail "a missing picture gave exit 0"
[[ -f "$dir/out/a (Velkey).png" ]] || fail "a.png was not keyed"
cp "$samples/portrait-green.jpg" "$dir/in/b.jpg"
"$script" --jobs 2 --velkey "$velkey" "$dir/list" "$dir/log" -- --out "$dir/out" || fail "the second run failed"
[[ -f "$dir/out/b (Velkey).jpg" ]] || fail "b.jpg was not keyed on the second run"
[[ ! -e "$dir/out/a (Velkey 2).png" ]] || fail "a.png was keyed again"
echo ok
