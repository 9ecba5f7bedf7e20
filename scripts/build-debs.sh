#!/usr/bin/env bash
# Builds the Debian packages of debian/ (ostrel, libostrelhid1, libostrelhid-dev) with debhelper:
# binary only, unsigned. The source tree is copied into OUT/ostrel-<version>/ first, so that the
# package build never touches the working tree; the .deb files land in OUT.
#   scripts/build-debs.sh OUT [JOBS]
# A folder at a fixed place keeps compiler caches warm: with ccache installed, its compiler links
# come first in PATH.
set -euo pipefail

out=$1
jobs=${2:-2}
source_root=$(cd "$(dirname "$0")/.." && pwd)
version=$(dpkg-parsechangelog -l "$source_root/debian/changelog" -S Version)
tree=$out/ostrel-$version

rm -rf "$tree"
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.buildinfo "$out"/*.changes
mkdir -p "$tree"
# The files git knows of (tracked, and new ones not ignored); without git, the tree less its
# build folders.
if git -C "$source_root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
        tar --null -T - -cf -) | tar -xf - -C "$tree"
else
    tar -C "$source_root" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi

if [[ -d /usr/lib/ccache ]]; then
    export PATH=/usr/lib/ccache:$PATH
fi
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc)
ls "$out"/*.deb
