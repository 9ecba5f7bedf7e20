#!/bin/sh
# Rebuilds the firmware image that the updater carries: firmware/embedded_firmware.bin and its
# SHA-256 in firmware/embedded_firmware.bin.sha256.
#
# Needs the bare-metal ARM toolchain (Debian: apt-get install gcc-arm-none-eabi
# binutils-arm-none-eabi libnewlib-arm-none-eabi). Only needed to change the image; the normal
# build of the program uses the committed .bin.
#
# The image is linked at flash address 0 for a Cortex-M0 (Thumb) and is exactly IMAGE_SIZE bytes:
# code and data, a fill of 0xFF bytes (erased flash), and the 32-byte identity block at the end
# (see src/mouse.ld). The build is deterministic: no timestamps, no paths, no build id end up in
# the image, so two runs give the same bytes.
#
# Usage: firmware/build-image.sh [output-directory]   (default: the firmware folder itself)
set -eu

IMAGE_SIZE=23940
CROSS=${CROSS:-arm-none-eabi-}

here=$(cd "$(dirname "$0")" && pwd)
out_dir=${1:-$here}
src=$here/src

for tool in gcc objcopy; do
    if ! command -v "${CROSS}${tool}" >/dev/null 2>&1; then
        echo "build-image.sh: ${CROSS}${tool} not found;" \
            "install gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cflags="-mcpu=cortex-m0 -mthumb -Os -std=c11 -ffreestanding -fno-common
    -ffunction-sections -fdata-sections -Wall -Wextra -Werror
    -ffile-prefix-map=$here=firmware -DIMAGE_SIZE=$IMAGE_SIZE"

# Sources are compiled from inside src/ so that no absolute path reaches the objects.
cd "$src"
for source in startup.S identity.c main.c; do
    # shellcheck disable=SC2086
    "${CROSS}gcc" $cflags -c "$source" -o "$work/${source%.*}.o"
done

# shellcheck disable=SC2086
"${CROSS}gcc" $cflags -nostdlib -T mouse.ld \
    -Wl,--defsym=IMAGE_SIZE=$IMAGE_SIZE -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack \
    -Wl,-Map="$work/mouse.map" \
    "$work/startup.o" "$work/identity.o" "$work/main.o" -o "$work/mouse.elf"

"${CROSS}objcopy" -O binary "$work/mouse.elf" "$work/mouse.bin"

size=$(wc -c <"$work/mouse.bin" | tr -d ' ')
if [ "$size" -ne "$IMAGE_SIZE" ]; then
    echo "build-image.sh: the image is $size bytes, expected exactly $IMAGE_SIZE" >&2
    exit 1
fi

mkdir -p "$out_dir"
cp "$work/mouse.bin" "$out_dir/embedded_firmware.bin"
(cd "$out_dir" && sha256sum embedded_firmware.bin >embedded_firmware.bin.sha256)
echo "build-image.sh: $out_dir/embedded_firmware.bin, $size bytes"
cat "$out_dir/embedded_firmware.bin.sha256"
