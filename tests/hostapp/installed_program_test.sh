#!/bin/bash
# cmake --install into a temporary prefix gives the usual layout, and the installed velkey keys a
# sample from another folder with a clean standard error.
set -u
cmake=$1 build=$2 samples=$3
dir=$(mktemp -d) && trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$dir/prefix
env -u DESTDIR "$cmake" --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log" >&2; fail "cmake --install failed"; }
for file in bin/velkey share/velkey/icons/TP_Zoom.svg share/man/man1/velkey.1.gz \
    share/bash-completion/completions/velkey share/doc/velkey/copyright \
    share/doc/velkey/changelog.gz; do
    [[ -f "$prefix/$file" ]] || fail "$file was not installed"
done
gzip -dc "$prefix/share/man/man1/velkey.1.gz" | grep -q '^\.TH ' || fail "velkey.1.gz is not a man page"
# Completes the last of its arguments as bash would.
complete_words() {
    bash -c 'source "$1" && complete -p velkey >/dev/null && shift &&
        COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) && _velkey && echo "${COMPREPLY[*]}"' \
        _ "$prefix/share/bash-completion/completions/velkey" "$@" 2>&1
}
for case in "velkey key --form:--format" "velkey la:layer" "velkey edit --o:--out" \
    "velkey layer --params-o:--params-out"; do
    read -ra words <<<"${case%:*}"
    completes=$(complete_words "${words[@]}")
    [[ $completes == "${case#*:}" ]] || fail "the completion of '${case%:*}' gives: $completes"
done
for command in "velkey key" "velkey edit" "velkey layer"; do
    gzip -dc "$prefix/share/man/man1/velkey.1.gz" | grep -q "^\.SS $command\$" ||
        fail "the man page has no section for $command"
done

mkdir "$dir/work" && cp "$samples/portrait-green.png" "$dir/work/" && cd "$dir/work" || exit 1
XDG_CONFIG_HOME=$dir/config "$prefix/bin/velkey" key portrait-green.png --out out -q \
    >"$dir/out.txt" 2>"$dir/err.txt"
rc=$?
[[ $rc -eq 0 ]] || { cat "$dir/err.txt" >&2; fail "the installed velkey exited with $rc"; }
[[ -f "out/portrait-green (Velkey).png" ]] || fail "the installed velkey wrote no picture"
[[ ! -s "$dir/err.txt" ]] || { cat "$dir/err.txt" >&2; fail "standard error is not clean"; }
echo ok
