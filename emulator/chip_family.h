// What the device's chip id says about the device itself: EEPROM size and signature bytes, flash
// image area, and the large feature reports it declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emulator {

// The id that a boot loader reports when it does not keep the application's id.
inline constexpr uint16_t kBootLoaderChipId = 0x3300;

inline constexpr std::size_t kSmallEeprom = 4032;
inline constexpr std::size_t kLargeEeprom = 8192;
inline constexpr std::size_t kSmallImageArea = 0x6000;
inline constexpr std::size_t kLargeImageArea = 0x8000;

inline uint8_t FamilyOf(uint16_t chipId) {
    return static_cast<uint8_t>(chipId >> 8);
}

// EEPROM bytes of the chip; 8192 for an id the family table does not know.
std::size_t EepromSizeFor(uint16_t chipId);

struct SignatureByte {
    uint16_t address;
    uint8_t value;
};
// The fixed bytes the chip's EEPROM carries; empty for a chip without a signature.
std::vector<SignatureByte> SignatureFor(uint16_t chipId);

// Bytes of the application image area in flash: 0x6000 or 0x8000.
std::size_t ImageAreaFor(uint16_t chipId);

// Lengths (report id byte included) of a large feature report as the device answers a get and as
// it takes a set; 0 where the device has no such report in that direction.
struct ReportLengths {
    std::size_t get = 0;
    std::size_t set = 0;
};
ReportLengths LargeReportLengths(uint16_t chipId, uint8_t reportId);

// Families 0x26 and 0x29 start their boot-loader update with 06 03 and end it with 06 00; the
// others with 05 F1 and 05 F2.
bool UsesAltDfuCommands(uint16_t chipId);

}  // namespace emulator
