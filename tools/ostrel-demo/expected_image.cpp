/*
 * Derives the flash image the update must leave and the EEPROM demo file, and finds where two
 * buffers first differ. ExpectedFlashImage starts from all fill bytes, copies the firmware below
 * the checksum byte, then sums the sector ends. EepromDemoFile writes a little-endian count
 * followed by one address-low, address-high, value triple per byte.
 */
#include "tools/ostrel-demo/expected_image.h"

#include <algorithm>

namespace demo {

std::vector<uint8_t> ExpectedFlashImage(std::span<const uint8_t> firmware, std::size_t area) {
    std::vector<uint8_t> image(area, kImageFill);
    if (area < kSectorBytes)
        return image;
    const std::size_t checksumAt = area - kChecksumFromEnd;
    std::copy_n(firmware.begin(), std::min(firmware.size(), checksumAt), image.begin());
    uint8_t sum = 0;
    // For 0x6000 bytes, last runs 2047, 4095 … 22527, which is eleven sector ends. With no
    // firmware that gives 11 x 0x3C = 0x294, low byte 0x94, so the checksum is 0x6C.
    for (std::size_t last = kSectorBytes - 1; last < area - kSectorBytes; last += kSectorBytes) {
        sum = static_cast<uint8_t>(sum + image[last]);
    }
    image[checksumAt] = static_cast<uint8_t>(-sum);
    return image;
}

std::optional<std::size_t> FirstDifference(std::span<const uint8_t> actual,
                                           std::span<const uint8_t> expected) {
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end())
        return std::nullopt;
    return static_cast<std::size_t>(a - actual.begin());
}

uint8_t EepromDemoByte(int i) {
    constexpr int kPatternStep = 37;
    constexpr int kPatternMask = 0xA5;
    return static_cast<uint8_t>((i * kPatternStep) ^ kPatternMask);
}

std::vector<uint8_t> EepromDemoFile() {
    constexpr unsigned kByteBits = 8;
    constexpr unsigned kByteMask = 0xFF;
    // For 128 bytes the file is 2 + 128 x 3 = 386 bytes long.
    std::vector<uint8_t> file = {static_cast<uint8_t>(kEepromDemoBytes & kByteMask),
                                 static_cast<uint8_t>(kEepromDemoBytes >> kByteBits)};
    for (int i = 0; i < kEepromDemoBytes; ++i) {
        const int address = kEepromDemoStart + i;
        file.push_back(static_cast<uint8_t>(address & kByteMask));
        file.push_back(static_cast<uint8_t>(address >> kByteBits));
        file.push_back(EepromDemoByte(i));
    }
    return file;
}

}  // namespace demo
