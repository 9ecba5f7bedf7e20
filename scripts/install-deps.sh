#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, fuzzing (clang 14 with libFuzzer) and the
# demo and the kernel test (qemu, a static busybox for its initramfs) need, when they are missing:
# lrelease for the translation, and debhelper, lintian, appstreamcli and desktop-file-validate for
# the Debian packages and their test, and python3-jsonschema for the test of ostrel-flash's JSON
# (left out when the module is already importable, from pip for example).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-l10n-tools libgl-dev libudev-dev
    dpkg-dev debhelper lintian appstream desktop-file-utils man-db
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-noto-cjk xvfb xauth
    clang-14 libclang-rt-14-dev
    qemu-system-x86 busybox-static cpio xz-utils
)

python3 -c 'import jsonschema' 2>/dev/null || packages+=(python3-jsonschema)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
