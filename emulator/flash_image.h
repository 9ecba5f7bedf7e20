// The application image as the boot loader judges it before it jumps to it: the image checksum
// and a plausible Cortex-M vector table at flash address 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emulator {

inline constexpr std::size_t kSectorBytes = 2048;
inline constexpr uint32_t kSramStart = 0x20000000;
inline constexpr uint32_t kSramBytes = 0x4000;  // 16 KiB
inline constexpr uint32_t kImageLinkAddress = 0x00000000;
inline constexpr uint8_t kErasedByte = 0xFF;

// The byte that brings the 8-bit sum of the data to zero.
uint8_t NegatedSum(std::span<const uint8_t> data);

// The checksum byte the image area carries in its second-to-last byte: it brings the sum of the
// last byte of every sector but the final one, plus itself, to zero. The area is a whole number
// of sectors (at least one).
uint8_t ImageChecksum(std::span<const uint8_t> area);

struct ImageCheck {
    bool checksumOk = false;
    bool stackPointerOk = false;  // initial SP in SRAM, 8-byte aligned, at most the SRAM's top
    bool resetVectorOk = false;   // reset handler inside the image, Thumb bit set
    uint32_t stackPointer = 0;
    uint32_t resetVector = 0;

    bool Runnable() const { return checksumOk && stackPointerOk && resetVectorOk; }
};

// Judges an image area (0x6000 or 0x8000 bytes); an area too short for a vector table fails all.
ImageCheck CheckImage(std::span<const uint8_t> area);

// A small runnable image for the given area: vector table, a reset handler that loops, 0x3C fill
// and the checksum. The device holds it at power-up unless told otherwise; tests use it too.
std::vector<uint8_t> MakeSampleImage(std::size_t areaBytes);

}  // namespace emulator
