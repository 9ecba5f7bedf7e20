/*
 * Builds and judges application image areas the way the boot loader does before it jumps into one.
 * Vector words are read and written as four little-endian bytes at fixed offsets. The 8-bit
 * checksum sits in the area's second-to-last byte and balances the last byte of every sector
 * except the final one. CheckImage reads the initial stack pointer and reset vector from the first
 * two words and tests each against SRAM bounds or the area's size. MakeSampleImage writes those
 * words, points vectors 2 to 47 at one shared handler, plants the branch-to-self loops and only
 * then stores the checksum, so that the checksum covers the finished bytes.
 */
#include "emulator/flash_image.h"

#include <algorithm>

namespace emulator {
namespace {

constexpr std::size_t kStackPointerOffset = 0;
constexpr std::size_t kResetVectorOffset = 4;
constexpr std::size_t kVectorWordBytes = 4;
constexpr uint32_t kThumbBit = 1;
constexpr uint32_t kStackAlignment = 8;
constexpr std::size_t kChecksumFromEnd = 2;
constexpr std::size_t kThumbInstructionBytes = 2;

// The sample image: 16 system vectors and 32 interrupt vectors, then the handlers.
constexpr std::size_t kSampleVectorCount = 48;
constexpr std::size_t kSampleResetHandler = kSampleVectorCount * kVectorWordBytes;  // 0xC0
constexpr std::size_t kSampleDefaultHandler = kSampleResetHandler + 4;
constexpr uint8_t kBranchToSelfLow = 0xFE;  // Thumb "b ." is 0xE7FE
constexpr uint8_t kBranchToSelfHigh = 0xE7;
constexpr uint8_t kSampleFill = 0x3C;

// Assembles the word low byte first: bytes 00 40 00 20 give 0x20004000. The caller keeps offset +
// 4 within the area.
uint32_t ReadWord(std::span<const uint8_t> area, std::size_t offset) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < kVectorWordBytes; ++i) {
        value |= static_cast<uint32_t>(area[offset + i]) << (8 * i);
    }
    return value;
}

void WriteWord(std::vector<uint8_t>& area, std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < kVectorWordBytes; ++i) {
        area[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The k + 1 < sectors bound skips the last sector, so neither the checksum byte nor the area's
// final byte feeds the sum. A 0x6000 area has 12 sectors and sums 11 bytes, at 0x7FF, 0xFFF, up to
// 0x57FF. A one-sector area sums to 0.
uint8_t SumOfSectorEnds(std::span<const uint8_t> area) {
    const std::size_t sectors = area.size() / kSectorBytes;
    uint8_t sum = 0;
    for (std::size_t k = 0; k + 1 < sectors; ++k) sum += area[kSectorBytes * k + kSectorBytes - 1];
    return sum;
}

}  // namespace

// The sum wraps modulo 256 and the cast maps 0x100 to 0. Example: bytes 0x10 and 0xF5 sum to 0x05,
// which gives 0xFB.
uint8_t NegatedSum(std::span<const uint8_t> data) {
    uint8_t sum = 0;
    for (uint8_t byte : data) sum += byte;
    return static_cast<uint8_t>(0x100 - sum);
}

uint8_t ImageChecksum(std::span<const uint8_t> area) {
    return static_cast<uint8_t>(0x100 - SumOfSectorEnds(area));
}

ImageCheck CheckImage(std::span<const uint8_t> area) {
    ImageCheck check;
    // A partial or empty area returns every flag false and both words 0. At least one sector also
    // guarantees that the eight vector bytes are there to read.
    if (area.size() < kSectorBytes || area.size() % kSectorBytes != 0)
        return check;

    const uint8_t checksum = area[area.size() - kChecksumFromEnd];
    // Holds when the sector ends plus the stored byte wrap to exactly zero, which is the state
    // ImageChecksum produces.
    check.checksumOk = static_cast<uint8_t>(SumOfSectorEnds(area) + checksum) == 0;

    check.stackPointer = ReadWord(area, kStackPointerOffset);
    // The top of SRAM, 0x20004000, passes. 0x20000000 fails the strict lower bound, and 0x20003FFC
    // fails the 8-byte alignment.
    check.stackPointerOk = check.stackPointer > kSramStart &&
                           check.stackPointer <= kSramStart + kSramBytes &&
                           check.stackPointer % kStackAlignment == 0;

    check.resetVector = ReadWord(area, kResetVectorOffset);
    // The image is linked at flash address 0, so the handler's address is its offset in the area.
    static_assert(kImageLinkAddress == 0);
    // Clears the Thumb bit to get the offset: a reset vector of 0xC1 gives handler 0xC0.
    const std::size_t handler = check.resetVector & ~kThumbBit;
    // The handler must start after the reset vector word (offset 8 or later) and leave room for
    // one 2-byte Thumb instruction inside the area.
    check.resetVectorOk = (check.resetVector & kThumbBit) != 0 &&
                          handler >= kResetVectorOffset + kVectorWordBytes &&
                          handler + kThumbInstructionBytes <= area.size();
    return check;
}

std::vector<uint8_t> MakeSampleImage(std::size_t areaBytes) {
    std::vector<uint8_t> area(areaBytes, kSampleFill);
    // The layout needs 0xC4 + 2 + 2 = 200 bytes. Anything shorter comes back as pure fill with no
    // vectors or checksum.
    if (areaBytes < kSampleDefaultHandler + kThumbInstructionBytes + kChecksumFromEnd)
        return area;
    WriteWord(area, kStackPointerOffset, kSramStart + kSramBytes);
    WriteWord(area, kResetVectorOffset,
              static_cast<uint32_t>(kImageLinkAddress + kSampleResetHandler) | kThumbBit);
    // Vectors 2 to 47 all point at 0xC5, the default handler with its Thumb bit set.
    for (std::size_t v = 2; v < kSampleVectorCount; ++v) {
        WriteWord(area, v * kVectorWordBytes,
                  static_cast<uint32_t>(kImageLinkAddress + kSampleDefaultHandler) | kThumbBit);
    }
    for (std::size_t handler : {kSampleResetHandler, kSampleDefaultHandler}) {
        area[handler] = kBranchToSelfLow;
        area[handler + 1] = kBranchToSelfHigh;
    }
    // Written last so the sum sees every vector and handler byte. The checksum byte's own position
    // lies outside that sum.
    area[areaBytes - kChecksumFromEnd] = ImageChecksum(area);
    return area;
}

}  // namespace emulator
