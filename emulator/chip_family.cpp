/*
 * Answers what a chip id says about the emulated device from two sources: a fixed table of known
 * ids giving EEPROM size and signature bytes, and rules on the family byte (the high byte) and on
 * id ranges for the image area, the large report lengths and the update commands. An id missing
 * from the table gets the 8192-byte EEPROM and no signature. A report's get length is worked out
 * first, and its set length only when that get length is non-zero, so a report the device never
 * answers also never gets a set length.
 */
#include "emulator/chip_family.h"

#include <algorithm>
#include <array>

namespace emulator {
namespace {

// One known chip id; an empty signature means its EEPROM carries no fixed bytes to check.
struct ChipRow {
    uint16_t chipId;
    std::size_t eepromSize;
    std::vector<SignatureByte> signature;
};

// Signature places: the last two bytes of a 4032-byte EEPROM, or bytes 238 and 239.
constexpr uint16_t kSmallSigFirst = 4030;
// 4031 is the last address of a 4032-byte EEPROM, so the small signature is the final two bytes.
constexpr uint16_t kSmallSigSecond = 4031;
constexpr uint16_t kLargeSigFirst = 238;
constexpr uint16_t kLargeSigSecond = 239;
// The first small-signature byte is the same mark for every family; the second is the family byte
// passed to SmallSignature.
constexpr uint8_t kSmallSigMark = 0x46;
constexpr uint8_t kLargeSigMark = 0x6D;
constexpr uint8_t kLargeSigFamily = 0x29;

std::vector<SignatureByte> SmallSignature(uint8_t family) {
    return {{kSmallSigFirst, kSmallSigMark}, {kSmallSigSecond, family}};
}
// Every chip with the large signature (0x2901 and 0x3301 in the table) carries this same pair.
std::vector<SignatureByte> LargeSignature() {
    return {{kLargeSigFirst, kLargeSigMark}, {kLargeSigSecond, kLargeSigFamily}};
}

// Built once on the first call. The family alone does not decide the signature: 0x2402 has none
// while 0x2401 and 0x2403 carry 0x22, and 0x3300 has none while 0x3301 has the large one.
const std::vector<ChipRow>& ChipTable() {
    static const std::vector<ChipRow> table = {
        {0x0100, kLargeEeprom, {}},
        {0x0200, kLargeEeprom, {}},
        {0x2200, kSmallEeprom, SmallSignature(0x22)},
        {0x2201, kSmallEeprom, SmallSignature(0x22)},
        {0x2202, kSmallEeprom, SmallSignature(0x22)},
        {0x2300, kSmallEeprom, SmallSignature(0x23)},
        {0x2301, kSmallEeprom, SmallSignature(0x23)},
        {0x2302, kSmallEeprom, SmallSignature(0x23)},
        {0x2401, kSmallEeprom, SmallSignature(0x22)},
        {0x2402, kSmallEeprom, {}},
        {0x2403, kSmallEeprom, SmallSignature(0x22)},
        {0x2600, kLargeEeprom, {}},
        {0x2601, kLargeEeprom, {}},
        {0x2700, kLargeEeprom, {}},
        {0x2800, kSmallEeprom, SmallSignature(0x28)},
        {0x2801, kSmallEeprom, SmallSignature(0x28)},
        {0x2901, kLargeEeprom, LargeSignature()},
        {0x3300, kLargeEeprom, {}},
        {0x3301, kLargeEeprom, LargeSignature()},
    };
    return table;
}

// Linear search of the table; null for an id it does not list, which the public functions turn
// into their defaults.
const ChipRow* FindChip(uint16_t chipId) {
    const auto& table = ChipTable();
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const ChipRow& row) { return row.chipId == chipId; });
    return it == table.end() ? nullptr : &*it;
}

constexpr std::size_t kMacroBlockLength = 2053;
constexpr std::size_t kFamily29WideLength = 349;

// Report lengths as the device answers a get, by report id.
std::size_t GetLength(uint16_t chipId, uint8_t reportId) {
    // The family is the high byte, so 0x2901 gives 0x29.
    const uint8_t family = FamilyOf(chipId);
    switch (reportId) {
        case 0x04:
        case 0x0A:
            return kMacroBlockLength;
        case 0x05:
            if (family == 0x28)
                return 81;
            if (family == 0x29)
                return 68;
            // E.g. 0x2200 is below 0x2300 and gets 154, 0x2300 gets 132; families 0x28 and 0x29
            // are answered before this range rule.
            return chipId >= 0x2300 ? 132 : 154;
        case 0x06:
            if (family == 0x22 || family == 0x28)
                return 70;
            if (family == 0x26 || family == 0x29)
                return 52;
            // E.g. 0x2700 gets 70 and 0x0100 gets 19.
            return chipId >= 0x2400 ? 70 : 19;
        case 0x07:
            if (family == 0x22 || family == 0x28 || family == 0x29)
                return 19;
            // E.g. 0x2600 (family not listed above) gets 19 from the range rule, 0x2300 gets 55.
            return chipId >= 0x2400 ? 19 : 55;
        case 0x08:
            // Families 0x24 to 0x26 share one report set.
            if (chipId >= 0x2400 && chipId < 0x2700)
                return 57;
            if (chipId >= 0x2300 && chipId < 0x2400)
                return 43;
            // 0 means the device has no such report.
            return 0;
        case 0x09:
            // Report 0x09 exists only from 0x2400 upward.
            return chipId >= 0x2400 ? 43 : 0;
        case 0x0B:
            // Only family 0x29 has report 0x0B.
            return family == 0x29 ? kFamily29WideLength : 0;
        default:
            return 0;
    }
}

// Report lengths as the device takes a set. Where the device takes no other length, a set has the
// length of the get.
std::size_t SetLength(uint16_t chipId, uint8_t reportId, std::size_t getLength) {
    const uint8_t family = FamilyOf(chipId);
    switch (reportId) {
        case 0x05:
            if (family == 0x29)
                return 68;
            // Family 0x28 has no set rule of its own here, so 0x2800 answers a get with 81 bytes
            // but takes a set of 132.
            return chipId >= 0x2300 ? 132 : 154;
        case 0x06:
            if (family == 0x29)
                return 52;
            if (family == 0x22)
                return 70;
            // Other families take a set of report 0x06 at its get length, e.g. 52 for family 0x26.
            return getLength;
        case 0x07:
            // Always 19, even where the get answers with 55 (e.g. 0x2300).
            return 19;
        default:
            return getLength;
    }
}

}  // namespace

std::size_t EepromSizeFor(uint16_t chipId) {
    const ChipRow* row = FindChip(chipId);
    // An unknown id gets 8192 bytes.
    return row ? row->eepromSize : kLargeEeprom;
}

std::vector<SignatureByte> SignatureFor(uint16_t chipId) {
    const ChipRow* row = FindChip(chipId);
    // The row's signature vector, returned as a new vector; empty for an unknown id.
    return row ? row->signature : std::vector<SignatureByte>{};
}

std::size_t ImageAreaFor(uint16_t chipId) {
    // Families listed here get 0x6000 bytes; any other family, known to the table or not, gets
    // 0x8000. E.g. 0x2901 gives 0x29, the small area; 0x2200 gives the large one.
    static constexpr std::array<uint8_t, 5> kSmallAreaFamilies = {0x01, 0x02, 0x27, 0x29, 0x33};
    const uint8_t family = FamilyOf(chipId);
    const bool small = std::find(kSmallAreaFamilies.begin(), kSmallAreaFamilies.end(), family) !=
                       kSmallAreaFamilies.end();
    return small ? kSmallImageArea : kLargeImageArea;
}

ReportLengths LargeReportLengths(uint16_t chipId, uint8_t reportId) {
    ReportLengths lengths;
    lengths.get = GetLength(chipId, reportId);
    // No get means no set either: set stays 0.
    if (lengths.get == 0)
        return lengths;
    lengths.set = SetLength(chipId, reportId, lengths.get);
    return lengths;
}

bool UsesAltDfuCommands(uint16_t chipId) {
    const uint8_t family = FamilyOf(chipId);
    // From the table this means 0x2600, 0x2601 and 0x2901; the families without it start and abort
    // the update through flash-mode sub-commands instead.
    return family == 0x26 || family == 0x29;
}

}  // namespace emulator
