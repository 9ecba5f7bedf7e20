#!/usr/bin/env bash
# Builds the three Debian packages with debhelper (scripts/build-debs.sh), installs them into a
# scratch root (dpkg-deb -x: nothing is installed on the machine) and checks them: control fields
# and contents, the installed programs (--version, --help naming the installed udev rule; the
# command-line updater without Qt, its manual page and schema), a
# client of the installed development package built with CMake and with pkg-config, lintian
# (no error, no warning), the AppStream file and the desktop entry.
#   check_package.sh <source root> <build folder> <version> <program built from source>
set -euo pipefail

source_root=$1
build=$2
version=$3
built_program=$4

# A fixed folder in the build tree: compiler caches stay warm from one run to the next.
work=$build/package-test
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- Build ------------------------------------------------------------------------------------
for tool in dpkg-buildpackage dh lintian appstreamcli desktop-file-validate pkg-config man; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p "$work"
"$source_root/scripts/build-debs.sh" "$work/debs" 2 >"$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log" >&2
    echo "the package build failed; the whole log: $work/build.log" >&2
    exit 1
}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(ostrel libostrelhid1 libostrelhid-dev)
declare -A deb
for package in "${packages[@]}"; do
    deb[$package]=$work/debs/${package}_${version}_${arch}.deb
    [[ -f ${deb[$package]} ]] || { echo "no ${package}_${version}_${arch}.deb" >&2; exit 1; }
done
changelog_version=$(dpkg-parsechangelog -l "$source_root/debian/changelog" -S Version)
[[ $changelog_version == "$version" ]] ||
    fail "debian/changelog is at $changelog_version, the project at $version"

# --- Control fields ---------------------------------------------------------------------------
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
# The package names of a Depends field, without their versions.
depends_names() { sed 's/([^)]*)//g; s/|/,/g' <<<"$(field "$1" Depends)" | tr ',' '\n' | tr -d ' '; }
for package in "${packages[@]}"; do
    [[ $(field "$package" Package) == "$package" ]] || fail "$package: Package field"
    [[ $(field "$package" Version) == "$version" ]] || fail "$package: Version $(field "$package" Version)"
    [[ $(field "$package" Architecture) == "$arch" ]] || fail "$package: Architecture"
    [[ -n $(field "$package" Maintainer) ]] || fail "$package: no Maintainer"
done
for needed in fonts-noto-cjk libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libudev1; do
    grep -qxF "$needed" <<<"$(depends_names ostrel)" || fail "ostrel does not depend on $needed"
done
[[ $(field libostrelhid1 Section) == libs ]] || fail "libostrelhid1: Section $(field libostrelhid1 Section)"
[[ $(field libostrelhid-dev Section) == libdevel ]] || fail "libostrelhid-dev: Section"
for package in libostrelhid1 libostrelhid-dev; do
    [[ $(field "$package" Multi-Arch) == same ]] || fail "$package is not Multi-Arch: same"
done
grep -qF "libostrelhid1 (= $version)" <<<"$(field libostrelhid-dev Depends)" ||
    fail "libostrelhid-dev does not depend on libostrelhid1 of its own version"
shlibs=$(dpkg-deb -I "${deb[libostrelhid1]}" shlibs 2>/dev/null || true)
[[ $shlibs == "libostrelhid 1 libostrelhid1 (>= $version)" ]] || fail "shlibs file: '$shlibs'"
grep -q 'ldconfig' <<<"$(dpkg-deb -I "${deb[libostrelhid1]}" triggers 2>/dev/null || true)" ||
    fail "libostrelhid1 has no ldconfig trigger"

# --- Contents, installed into a scratch root --------------------------------------------------
root=$work/root
rm -rf "$root"
mkdir -p "$root"
lib=usr/lib/$multiarch
declare -A expected
expected[ostrel]="usr/bin/ostrel
usr/bin/ostrel-flash
usr/lib/udev/rules.d/70-ostrel-controller.rules
usr/share/applications/io.github.ostrel.Updater.desktop
usr/share/doc/ostrel/changelog.gz
usr/share/doc/ostrel/copyright
usr/share/icons/hicolor/64x64/apps/io.github.ostrel.Updater.png
usr/share/man/man1/ostrel-flash.1.gz
usr/share/man/man1/ostrel.1.gz
usr/share/metainfo/io.github.ostrel.Updater.metainfo.xml
usr/share/ostrel/ostrel-flash.schema.json"
expected[libostrelhid1]="$lib/libostrelhid.so.$version
$lib/libostrelhid.so.1
usr/share/doc/libostrelhid1/changelog.gz
usr/share/doc/libostrelhid1/copyright"
expected[libostrelhid-dev]="$lib/cmake/OstrelHid/OstrelHidConfig.cmake
$lib/cmake/OstrelHid/OstrelHidConfigVersion.cmake
$lib/cmake/OstrelHid/OstrelHidTargets-none.cmake
$lib/cmake/OstrelHid/OstrelHidTargets.cmake
$lib/libostrelhid.so
$lib/pkgconfig/ostrelhid.pc
usr/include/ostrel/hid_client.h
usr/include/ostrel/hid_export.h
usr/share/doc/libostrelhid-dev/changelog.gz
usr/share/doc/libostrelhid-dev/copyright"
for package in "${packages[@]}"; do
    # Files and links, nothing else: no test program, demo or benchmark slipped in.
    listed=$(dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
    wanted=$(sort <<<"${expected[$package]}")
    [[ $listed == "$wanted" ]] || fail "$package holds:"$'\n'"$listed"$'\n'"expected:"$'\n'"$wanted"
    dpkg-deb -x "${deb[$package]}" "$root"
done
[[ -L $root/$lib/libostrelhid.so.1 && -L $root/$lib/libostrelhid.so ]] ||
    fail "the library's links are missing"
[[ $(readlink "$root/$lib/libostrelhid.so") == libostrelhid.so.1 ]] || fail "the .so link"
soname=$(objdump -p "$root/$lib/libostrelhid.so.$version" | awk '$1 == "SONAME" {print $2}')
[[ $soname == libostrelhid.so.1 ]] || fail "SONAME is '$soname'"
grep -q -- '^Cflags:.*-std' "$root/$lib/pkgconfig/ostrelhid.pc" && fail "the pkg-config file forces a -std"

# --- The installed program ----------------------------------------------------------------------
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$root/$lib" "$@" \
        >"$work/out.txt" 2>"$work/err.txt"
}
status=0; run "$root/usr/bin/ostrel" --version || status=$?
[[ $status -eq 0 ]] || fail "ostrel --version exit code $status: $(cat "$work/err.txt")"
grep -qx "ostrel $version" "$work/out.txt" || fail "ostrel --version printed: $(cat "$work/out.txt")"
status=0; run "$root/usr/bin/ostrel" --help || status=$?
[[ $status -eq 0 ]] || fail "ostrel --help exit code $status"
for option in --engineering --lang --version; do
    grep -q -- "$option" "$work/out.txt" || fail "--help does not name $option"
done
# Installed, it names the rule where the package put it, never the source folder.
grep -q '/usr/lib/udev/rules.d/70-ostrel-controller.rules' "$work/out.txt" ||
    fail "the installed program's --help does not name the installed rule: $(cat "$work/out.txt")"
grep -q 'packaging/' "$work/out.txt" && fail "the installed program's --help names the source folder"
# Built from source, it names the rule of the source folder.
status=0; run "$built_program" --help || status=$?
grep -q 'packaging/70-ostrel-controller.rules' "$work/out.txt" ||
    fail "the program built from source does not name the source folder's rule"
grep -q '/usr/lib/udev/rules.d' "$work/out.txt" &&
    fail "the program built from source names an installed rule"
status=0; run "$root/usr/bin/ostrel" --no-such-option || status=$?
[[ $status -eq 2 ]] || fail "an unknown option gave exit code $status, not 2"

# --- The installed command-line updater ----------------------------------------------------------
flash=$root/usr/bin/ostrel-flash
status=0; run "$flash" --version || status=$?
[[ $status -eq 0 ]] || fail "ostrel-flash --version exit code $status: $(cat "$work/err.txt")"
grep -qx "ostrel-flash $version" "$work/out.txt" || fail "ostrel-flash --version printed: $(cat "$work/out.txt")"
status=0; run "$flash" --help || status=$?
[[ $status -eq 0 ]] || fail "ostrel-flash --help exit code $status"
for word in list update station --all --port --json --wait; do
    grep -q -- "$word" "$work/out.txt" || fail "ostrel-flash --help does not name $word"
done
status=0; run "$flash" update --all --port 1-1 || status=$?
[[ $status -eq 2 ]] || fail "ostrel-flash with a usage error gave exit code $status, not 2"
# No display and no window library: nothing of Qt is loaded.
ldd_flash=$(LD_LIBRARY_PATH="$root/$lib" ldd "$flash")
grep -qi 'qt' <<<"$ldd_flash" && fail "ostrel-flash loads Qt: $ldd_flash"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' \
    "$root/usr/share/ostrel/ostrel-flash.schema.json" || fail "the installed schema is no JSON"

# --- A client of the installed development package, both ways -----------------------------------
client_source=$source_root/tools/hid-list
rm -rf "$work/client-cmake" "$work/client-pc"
if cmake -S "$client_source" -B "$work/client-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
        -DCMAKE_FIND_ROOT_PATH="$root" >"$work/client-cmake.log" 2>&1 &&
    cmake --build "$work/client-cmake" >>"$work/client-cmake.log" 2>&1; then
    grep -q "$root/usr/include" "$work/client-cmake/build.ninja" ||
        fail "the CMake client did not compile against the installed header"
    ldd_out=$(LD_LIBRARY_PATH="$root/$lib" ldd "$work/client-cmake/hid-list")
    grep -q "libostrelhid.so.1 => $root/$lib/libostrelhid.so.1" <<<"$ldd_out" ||
        fail "the CMake client does not load the installed library: $ldd_out"
else
    fail "the client does not build with find_package(OstrelHid): $(tail -n 20 "$work/client-cmake.log")"
fi
mkdir -p "$work/client-pc"
export PKG_CONFIG_PATH=$root/$lib/pkgconfig
export PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig
pc_flags=$(pkg-config --cflags --libs ostrelhid)
pc_include=$(pkg-config --cflags-only-I ostrelhid | sed 's/^-I//; s/ *$//')
[[ $(realpath "$pc_include") == "$root/usr/include" ]] || fail "pkg-config --cflags: $pc_flags"
# shellcheck disable=SC2086
if c++ -std=c++20 -Wall -Wextra -Werror "$client_source/main.cpp" -o "$work/client-pc/hid-list" \
        $pc_flags >"$work/client-pc.log" 2>&1; then
    ldd_out=$(LD_LIBRARY_PATH="$root/$lib" ldd "$work/client-pc/hid-list")
    grep -q "libostrelhid.so.1 => $root/$lib/libostrelhid.so.1" <<<"$ldd_out" ||
        fail "the pkg-config client does not load the installed library: $ldd_out"
else
    fail "the client does not build with pkg-config: $(cat "$work/client-pc.log")"
fi

# --- lintian: no error, no warning ---------------------------------------------------------------
lintian --tag-display-limit 0 "${deb[@]}" >"$work/lintian.txt" 2>"$work/lintian.err" || true
cat "$work/lintian.txt"
errors=$(grep -c '^E: ' "$work/lintian.txt" || true)
warnings=$(grep -c '^W: ' "$work/lintian.txt" || true)
echo "lintian: $errors error(s), $warnings warning(s)"
[[ $errors -eq 0 && $warnings -eq 0 ]] || fail "lintian: $errors error(s), $warnings warning(s)"
grep -qi 'error\|fatal' "$work/lintian.err" && fail "lintian failed: $(cat "$work/lintian.err")"

# --- AppStream, desktop entry, manual page -------------------------------------------------------
metainfo=$root/usr/share/metainfo/io.github.ostrel.Updater.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.log")"
desktop=$root/usr/share/applications/io.github.ostrel.Updater.desktop
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
[[ -s $work/desktop.log ]] && fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -q '^Exec=ostrel --engineering$' "$desktop" || fail "no engineering action"
for page in ostrel ostrel-flash; do
    man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [[ -z $man_warnings ]] || fail "$page.1: man page warnings: $man_warnings"
done
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/ostrel-flash.1.gz" 2>/dev/null |
    grep -q 'JSON OUTPUT' || fail "ostrel-flash.1 does not render its JSON OUTPUT section"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "packages ${packages[*]} $version passed"
