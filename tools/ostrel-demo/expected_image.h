// What the controller's flash must hold after the update, worked out from the firmware bytes
// alone: the firmware, 0x3C up to the end of the image area, and the image checksum in the
// area's second-to-last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace demo {

inline constexpr std::size_t kSectorBytes = 2048;
// The flash image area of the supported chips (0x3300 and 0x3301): 12 sectors.
inline constexpr std::size_t kImageAreaBytes = 0x6000;
inline constexpr uint8_t kImageFill = 0x3C;
// Offset of the checksum byte from the end of the area.
inline constexpr std::size_t kChecksumFromEnd = 2;

// The image area as the update must leave it. The checksum byte brings the 8-bit sum of the last
// byte of every sector but the final one, plus itself, to zero. `area` is a whole number of
// sectors, at least one; firmware beyond the checksum byte is cut.
std::vector<uint8_t> ExpectedFlashImage(std::span<const uint8_t> firmware, std::size_t area);

// The first offset at which the two differ (a length difference counts at the shorter length);
// nothing when they are equal.
std::optional<std::size_t> FirstDifference(std::span<const uint8_t> actual,
                                           std::span<const uint8_t> expected);

// The ".Dat" file that the EEPROM demo burns and then verifies: kEepromDemoBytes bytes from
// address kEepromDemoStart, byte i being EepromDemoByte(i). The replay of the demo's recording
// gives the window the same file.
inline constexpr int kEepromDemoStart = 0x100;
inline constexpr int kEepromDemoBytes = 128;
uint8_t EepromDemoByte(int i);
std::vector<uint8_t> EepromDemoFile();

}  // namespace demo
