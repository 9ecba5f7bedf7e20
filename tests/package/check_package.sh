#!/usr/bin/env bash
# Builds the Debian package into a temporary folder, unpacks it there and checks it.
#   check_package.sh <cpack> <build folder> <version>
set -euo pipefail

cpack=$1
build=$2
version=$3

work=$(mktemp -d -t ostrel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- Build and unpack -------------------------------------------------------------------------
(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    exit 1
}
shopt -s nullglob
debs=("$work"/out/ostrel_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "expected one ostrel_*.deb, got: ${debs[*]:-none}" >&2; exit 1; }
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

# --- Control fields ---------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == ostrel ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture '$(field Architecture)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
# The package names of the Depends field, without their versions.
depends_names=$(sed 's/([^)]*)//g; s/|/,/g' <<<"$depends" | tr ',' '\n' | tr -d ' ')
for needed in fonts-noto-cjk libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxF "$needed" <<<"$depends_names" || fail "Depends lacks $needed: $depends"
done
# The list is read whole first: `grep -q` leaving a pipe early would make tar die of SIGPIPE,
# which pipefail turns into a failure whenever tar is still writing.
controls=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qx '\./shlibs' <<<"$controls" || fail "no shlibs control file"

# --- Contents ---------------------------------------------------------------------------------
expected=(
    usr/bin/ostrel
    usr/include/ostrel/hid_client.h
    usr/include/ostrel/hid_export.h
    usr/lib/udev/rules.d/70-ostrel-controller.rules
    usr/share/applications/io.github.ostrel.Updater.desktop
    usr/share/metainfo/io.github.ostrel.Updater.metainfo.xml
    usr/share/icons/hicolor/64x64/apps/io.github.ostrel.Updater.png
    usr/share/doc/ostrel/copyright
)
for file in "${expected[@]}"; do
    [[ -f $root/$file ]] || fail "missing /$file"
done
[[ -x $root/usr/bin/ostrel ]] || fail "/usr/bin/ostrel is not executable"
libdir=$(dirname "$(cd "$root" && find usr -name 'libostrelhid.so.1' | head -n1)")
[[ $libdir != . ]] || fail "no libostrelhid.so.1"
[[ -L $root/$libdir/libostrelhid.so.1 ]] || fail "libostrelhid.so.1 is no link to the library"
[[ -L $root/$libdir/libostrelhid.so ]] || fail "no libostrelhid.so development link"
[[ -f $root/$libdir/libostrelhid.so.$version ]] || fail "no libostrelhid.so.$version"
[[ -f $root/$libdir/pkgconfig/ostrelhid.pc ]] || fail "no pkg-config file"
[[ -f $root/$libdir/cmake/OstrelHid/OstrelHidConfig.cmake ]] || fail "no CMake package"
# Nothing but the above: no test program, benchmark or demo slipped in.
unexpected=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | grep -Ev \
    '^(usr/(bin/ostrel|include/ostrel/|lib/udev/rules.d/|share/(applications|metainfo|icons|doc/ostrel)/)|'"$libdir"'/(libostrelhid\.so|pkgconfig/ostrelhid\.pc|cmake/OstrelHid/))' || true)
[[ -z $unexpected ]] || fail "files that do not belong in the package: $unexpected"
grep -q 'MIT License' "$root/usr/share/doc/ostrel/copyright" || fail "the licence is not MIT"

# --- Desktop entry and metainfo ---------------------------------------------------------------
desktop=$root/usr/share/applications/io.github.ostrel.Updater.desktop
grep -q '^Name=Engineering mode$' "$desktop" || fail "no Engineering mode action"
grep -q '^Exec=ostrel --engineering$' "$desktop" || fail "the action does not start ostrel --engineering"
metainfo=$root/usr/share/metainfo/io.github.ostrel.Updater.metainfo.xml
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "metainfo licence"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$work/appstream.log")"
else
    echo "note: appstreamcli not installed, the metainfo is not validated" >&2
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 ||
        fail "desktop-file-validate: $(cat "$work/desktop.log")"
fi

# --- The unpacked program against the unpacked library ----------------------------------------
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$root/$libdir" "$root/usr/bin/ostrel" "$@" \
        >"$work/out.txt" 2>"$work/err.txt"
}
missing=$(LD_LIBRARY_PATH="$root/$libdir" ldd "$root/usr/bin/ostrel" "$root/$libdir/libostrelhid.so.1" |
    grep 'not found' || true)
[[ -z $missing ]] || fail "unresolved libraries: $missing"
status=0; run --version || status=$?
[[ $status -eq 0 ]] || fail "ostrel --version exit code $status"
grep -q "^ostrel $version\$" "$work/out.txt" || fail "ostrel --version printed: $(cat "$work/out.txt")"
status=0; run --help || status=$?
[[ $status -eq 0 ]] || fail "ostrel --help exit code $status"
grep -q -- '--engineering' "$work/out.txt" || fail "--help does not name --engineering"
grep -q -- '--version' "$work/out.txt" || fail "--help does not name --version"
status=0; run --no-such-option || status=$?
[[ $status -eq 2 ]] || fail "an unknown option gave exit code $status, not 2"
grep -q -- '--no-such-option' "$work/err.txt" || fail "the error does not name the option"
[[ ! -s $work/out.txt ]] || fail "an unknown option printed on stdout"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed; package contents:" >&2
    dpkg-deb -c "$deb" >&2
    exit 1
fi
echo "package $(basename "$deb") passed"
