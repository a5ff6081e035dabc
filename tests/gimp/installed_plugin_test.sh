#!/bin/bash
# cmake --install puts the plug-in where GIMP 2.10 looks for it (lib/gimp/2.0/plug-ins/velkey/),
# and the installed plug-in finds the installed velkey by itself: headless GIMP, with a GIMP
# folder of its own whose plug-in path holds the installed plug-ins, keys a sample.
set -u
cmake=$1 build=$2 gimp=$3 samples=$4
dir=$(mktemp -d) && trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$dir/prefix
env -u DESTDIR "$cmake" --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log" >&2; fail "cmake --install failed"; }
[[ -x "$prefix/lib/gimp/2.0/plug-ins/velkey/velkey" ]] || fail "the plug-in was not installed"

mkdir -p "$dir/gimp/gradients" "$dir/tmp"
echo "(plug-in-path \"$prefix/lib/gimp/2.0/plug-ins:\${gimp_plug_in_dir}/plug-ins\")" \
    >"$dir/gimp/gimprc"
cp "$samples/portrait-green.png" "$dir/"
env -u VELKEY_PROGRAM GIMP2_DIRECTORY="$dir/gimp" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/config" \
    "$gimp" -i -d -f -b "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$dir/portrait-green.png\" \"p.png\")))
        (layer (car (gimp-image-get-active-layer image))))
      (plug-in-velkey-chromakey RUN-NONINTERACTIVE image layer \"\" 1 0)
      (gimp-message (if (= (car (gimp-drawable-has-alpha layer)) 1) \"velkey-keyed\" \"velkey-not-keyed\")))" \
    -b '(gimp-quit 0)' >"$dir/out.txt" 2>&1
grep -q "velkey-keyed" "$dir/out.txt" || { cat "$dir/out.txt" >&2; fail "the installed plug-in did not key"; }
echo ok
