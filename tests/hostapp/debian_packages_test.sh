#!/bin/bash
# cpack -G DEB makes the program's package and, where the GIMP plug-in is built, the plug-in's
# own: each with its summary and description, the plug-in alone depending on GIMP's libraries
# and on the velkey of its version.
set -u
cpack=$1 build=$2 version=$3
dir=$(mktemp -d) && trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log" >&2; fail "cpack failed"; }
program=$dir/velkey_${version}_$(dpkg --print-architecture).deb
plugin=$dir/gimp-plugin-velkey_${version}_$(dpkg --print-architecture).deb
[[ -f $program ]] || fail "no velkey package: $(ls "$dir")"

described() { # a summary line, then at least one line of description
    [[ $(dpkg-deb -f "$1" Description | wc -l) -ge 2 ]] || fail "$1 has no description"
}
described "$program"
dpkg-deb -c "$program" | grep -q ' \./usr/bin/velkey$' || fail "velkey is not in its package"
dpkg-deb -c "$program" | grep -q 'plug-ins' && fail "the plug-in is in velkey's package"
dpkg-deb -f "$program" Depends | grep -q libgimp && fail "velkey depends on GIMP's libraries"

if [[ -d $build/gimp/plug-ins ]]; then
    [[ -f $plugin ]] || fail "no gimp-plugin-velkey package: $(ls "$dir")"
    described "$plugin"
    dpkg-deb -c "$plugin" | grep -q ' \./usr/lib/gimp/2\.0/plug-ins/velkey/velkey$' ||
        fail "the plug-in is not in its package"
    dpkg-deb -c "$plugin" | grep -q ' \./usr/share/doc/gimp-plugin-velkey/copyright$' ||
        fail "the plug-in's package has no copyright file"
    dpkg-deb -f "$plugin" Depends | grep -q "velkey (= $version)" ||
        fail "the plug-in does not depend on velkey $version"
fi
echo ok
