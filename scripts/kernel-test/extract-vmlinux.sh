#!/usr/bin/env bash
# Writes the uncompressed kernel (an ELF file) that a bzImage carries: finds each compressed
# stream by its magic bytes, decompresses from there and keeps the first result that is an ELF
# file. qemu boots it directly, which spares the guest a slow decompression under emulation.
#
#   extract-vmlinux.sh VMLINUZ OUTPUT
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: extract-vmlinux.sh VMLINUZ OUTPUT" >&2
    exit 2
fi
image=$1
output=$2
elf_magic=$'\x7fELF'

# name, magic as a grep -P pattern, decompressor reading stdin
formats=(
    "xz|\\xfd7zXZ\\x00|xz -dc --single-stream"
    "zstd|\\x28\\xb5\\x2f\\xfd|zstd -dcq"
    "gzip|\\x1f\\x8b\\x08|gzip -dcq"
)

is_elf() {
    [ "$(head -c 4 "$1" 2>/dev/null)" = "$elf_magic" ]
}

for format in "${formats[@]}"; do
    IFS='|' read -r name magic command <<<"$format"
    command -v "${command%% *}" >/dev/null || continue
    while IFS=: read -r offset _; do
        tail -c "+$((offset + 1))" "$image" | $command >"$output.part" 2>/dev/null || true
        if is_elf "$output.part"; then
            mv "$output.part" "$output"
            echo "extract-vmlinux: $name stream at byte $offset"
            exit 0
        fi
    done < <(LC_ALL=C grep -obUaP "$magic" "$image" || true)
done
rm -f "$output.part"
echo "extract-vmlinux: no compressed ELF kernel found in $image" >&2
exit 1
