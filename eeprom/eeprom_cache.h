// What the EEPROM byte access knows of the selected device's EEPROM: the value of each byte it
// read or wrote, and whether the EEPROM signature matched on the device and chip model in use.
//
// EepromBytes holds these as members; nothing here reaches a device. The cache covers the largest
// EEPROM of the family (kEepromCacheEntries), whatever the chip's own size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/protocol_constants.h"

namespace eeprom {

using protocol::kDevicePathUnits;
using protocol::kEepromCacheEntries;

// What the program knows of one EEPROM byte of the selected device.
struct EepromCacheEntry {
    uint8_t Known = 0;       // 1: Value holds what the byte was last read or written as
    uint8_t ForceWrite = 0;  // 1: the next cached write goes to the device even if Value matches
    int32_t Value = 0;
};

using EepromCacheTable = std::array<EepromCacheEntry, kEepromCacheEntries>;

// Whether a cached write of `value` has to go to the device.
inline bool CachedWriteNeeded(const EepromCacheEntry& entry, int32_t value) {
    return entry.ForceWrite != 0 || entry.Known == 0 || entry.Value != value;
}

// The byte was read or written as `value`.
inline void RememberValue(EepromCacheEntry& entry, int32_t value) {
    entry.Value = value;
    entry.Known = 1;
    entry.ForceWrite = 0;
}

// A signature byte that the check did not read, or could not read.
inline constexpr int32_t kSignatureByteNotRead = -1;

// The outcome of the last signature check, with the device and chip model it was made on and the
// bytes it read. It counts only while both are still the ones in use.
struct EepromSignatureRecord {
    bool checked = false;
    bool matched = false;
    uint32_t chipId = 0;
    std::u16string devicePath;
    int32_t firstRead = kSignatureByteNotRead;
    int32_t secondRead = kSignatureByteNotRead;
};

}  // namespace eeprom
