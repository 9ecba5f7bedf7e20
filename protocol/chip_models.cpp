/*
 * Answers every chip-id rule by looking the id up in small constant tables or comparing it, whole
 * or masked to its family by ChipFamily, against fixed thresholds. Models and signatures are found
 * by linear search, so an id missing from a table gets nullopt or kNoSignature rather than an
 * error. Threshold rules such as "from 0x2300 up" compare the whole id, so they also answer for
 * ids that no table lists. The console part pairs the report ids shown in the FeatureIn and
 * FeatureOut lists with per-report lengths, where 0 means the chip has no length for that report.
 * No state is kept between calls.
 */
#include "protocol/chip_models.h"

#include <algorithm>
#include <array>

namespace protocol {
namespace {

using namespace std::literals;

constexpr int kEeprom4K = 4032;
constexpr int kEeprom8K = 8192;

// Kept in ascending chip id order, which KnownChipModels promises its callers, so a new model must
// go in at its place; with a duplicate id, FindChipModel returns the first row.
constexpr std::array kChipModels{
    ChipModel{0x0100, kEeprom8K}, ChipModel{0x0200, kEeprom8K}, ChipModel{0x2200, kEeprom4K},
    ChipModel{0x2201, kEeprom4K}, ChipModel{0x2202, kEeprom4K}, ChipModel{0x2300, kEeprom4K},
    ChipModel{0x2301, kEeprom4K}, ChipModel{0x2302, kEeprom4K}, ChipModel{0x2401, kEeprom4K},
    ChipModel{0x2402, kEeprom4K}, ChipModel{0x2403, kEeprom4K}, ChipModel{0x2600, kEeprom8K},
    ChipModel{0x2601, kEeprom8K}, ChipModel{0x2700, kEeprom8K}, ChipModel{0x2800, kEeprom4K},
    ChipModel{0x2801, kEeprom4K}, ChipModel{0x2901, kEeprom8K}, ChipModel{0x3300, kEeprom8K},
    ChipModel{0x3301, kEeprom8K},
};

// Families whose application image is 12 sectors.
constexpr std::array<uint16_t, 5> kSmallImageFamilies{0x0100, 0x0200, 0x2700, 0x2900, 0x3300};
// Families without the engineering functions (the shipped updater's own chips among them).
constexpr std::array<uint16_t, 3> kNoEngineeringFamilies{0x0100, 0x0200, 0x3300};

// Signatures: the last two bytes of a 4032-byte EEPROM carry 0x46 and the family; the 8192-byte
// chips of families 0x29 and 0x33 carry 0x6D 0x29 at 238 and 239.
constexpr int kSignatureTailFirst = 4030;
constexpr int kSignatureTailSecond = 4031;
constexpr uint8_t kSignatureTailMark = 0x46;
constexpr int kSignatureLowFirst = 238;
constexpr int kSignatureLowSecond = 239;
constexpr uint8_t kSignatureLowMark = 0x6D;
constexpr uint8_t kSignatureLowFamily = 0x29;

// EepromSignatureOf matches whole ids against these rows, so a known model without a row (0x0100,
// 0x0200, 0x2402, 0x2600, 0x2601, 0x2700, 0x3300) gets kNoSignature.
struct SignatureRow {
    uint16_t chipId;
    EepromSignature signature;
};

// The second byte comes from the argument, not from the id, so each row states its own value:
// 0x2401 and 0x2403 pass 0x22.
constexpr EepromSignature TailSignature(uint8_t family) {
    return {kSignatureTailFirst, kSignatureTailMark, kSignatureTailSecond, family, true};
}
constexpr EepromSignature kLowSignature{kSignatureLowFirst, kSignatureLowMark, kSignatureLowSecond,
                                        kSignatureLowFamily, true};
// The check of a chip without a signature still reads byte 4030, then fails.
constexpr EepromSignature kNoSignature{kSignatureTailFirst, kSignatureTailMark, 0, 0, false};

// Only 0x2901 and 0x3301 use the low pair at 238 and 239; every other row checks the last two
// bytes of a 4032-byte EEPROM.
constexpr std::array kSignatures{
    SignatureRow{0x2200, TailSignature(0x22)}, SignatureRow{0x2201, TailSignature(0x22)},
    SignatureRow{0x2202, TailSignature(0x22)}, SignatureRow{0x2300, TailSignature(0x23)},
    SignatureRow{0x2301, TailSignature(0x23)}, SignatureRow{0x2302, TailSignature(0x23)},
    SignatureRow{0x2401, TailSignature(0x22)}, SignatureRow{0x2403, TailSignature(0x22)},
    SignatureRow{0x2800, TailSignature(0x28)}, SignatureRow{0x2801, TailSignature(0x28)},
    SignatureRow{0x2901, kLowSignature},       SignatureRow{0x3301, kLowSignature},
};

// The first-chip thresholds are compared with >= on the whole id, so
// QueriesFirmwareVersion(0x2200) is false while 0x2201 is true; the boot chips are matched with ==
// only.
constexpr uint16_t kFirstVersionQueryChip = 0x2201;
constexpr uint16_t kBootLoaderChip = 0x3300;
constexpr uint16_t kAlwaysBootChip = 0x2700;
constexpr uint16_t kFirstHighSectorChip = 0x2600;
constexpr uint16_t kFirstTableAChip = 0x2300;
constexpr uint16_t kFirstVendorFirstChip = 0x2600;
// The offsets 0x1FFE and 0x1FFF require a boot-loader span of at least 0x2000 bytes, which
// StampBootLoaderVersion checks.
constexpr BootLoaderVersionStamp kFamily29Stamp{0x1FFE, 0x1FFF, 0x3C};

constexpr uint16_t kFamily22 = 0x2200;
constexpr uint16_t kFamily23 = 0x2300;
constexpr uint16_t kFamily24 = 0x2400;
constexpr uint16_t kFamily25 = 0x2500;
constexpr uint16_t kFamily26 = 0x2600;
constexpr uint16_t kFamily28 = 0x2800;
constexpr uint16_t kFamily29 = 0x2900;

constexpr int kDfuMinimumFamily26 = 6;
constexpr int kDfuMinimumFamily22And23 = 32;

constexpr std::chrono::milliseconds kEepromStepSlow{60};
constexpr std::chrono::milliseconds kEepromStepFast{30};
// Matched against whole ids, not families, so 0x2900 or 0x3300 would step at 30 ms.
constexpr std::array<uint16_t, 2> kSlowEepromChips{0x2901, 0x3301};

// A linear search; the std::arrays of uint16_t convert to the span.
bool In(uint16_t value, std::span<const uint16_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// ---- Feature report console tables ----

constexpr std::array kInIds242526{u"0x00"sv, u"0x04"sv, u"0x05"sv, u"0x06"sv,
                                  u"0x07"sv, u"0x08"sv, u"0x09"sv, u"0x0A"sv};
constexpr std::array kOutIds242526{u"0x00"sv, u"0x04"sv, u"0x05"sv,
                                   u"0x06"sv, u"0x07"sv, u"0x0A"sv};
constexpr std::array kInIds23{u"0x00"sv, u"0x04"sv, u"0x05"sv, u"0x06"sv,
                              u"0x07"sv, u"0x08"sv, u"0x0A"sv};
constexpr std::array kOutIds23{u"0x00"sv, u"0x04"sv, u"0x05"sv, u"0x0A"sv};
constexpr std::array kInIds29{u"0x00"sv, u"0x04"sv, u"0x05"sv, u"0x06"sv, u"0x07"sv, u"0x0B"sv};
constexpr std::array kOutIds29{u"0x00"sv, u"0x04"sv, u"0x05"sv, u"0x06"sv};
constexpr std::array kIdsOther{u"0x00"sv, u"0x04"sv, u"0x05"sv, u"0x06"sv, u"0x07"sv, u"0x0A"sv};

// Families 0x24 to 0x26 share one pair of console lists.
bool IsFamily24To26(uint16_t family) {
    return family == kFamily24 || family == kFamily25 || family == kFamily26;
}

constexpr uint8_t kReport04 = 0x04;
constexpr uint8_t kReport05 = 0x05;
constexpr uint8_t kReport06 = 0x06;
constexpr uint8_t kReport07 = 0x07;
constexpr uint8_t kReport08 = 0x08;
constexpr uint8_t kReport09 = 0x09;
constexpr uint8_t kReport0A = 0x0A;
constexpr uint8_t kReport0B = 0x0B;

constexpr int kFullReport = static_cast<int>(kLargeReportSize);
constexpr uint16_t kChip2300 = 0x2300;
constexpr uint16_t kChip2400 = 0x2400;
constexpr uint16_t kChip2700 = 0x2700;

// Report lengths of the console, report id byte included.
constexpr int kReport05Family29 = 68;
constexpr int kReport05From2300 = 132;
constexpr int kReport05Below2300 = 154;
constexpr int kReport06Long = 70;
constexpr int kReport06Family26And29 = 52;
constexpr int kReport06InBelow2400 = 19;
constexpr int kReport07Short = 19;
constexpr int kReport07InBelow2400 = 55;
constexpr int kReport08From2400 = 57;
constexpr int kReport08From2300 = 43;

// For example, 0x2901 is in family 0x2900 and gets 68, 0x2801 is at least 0x2300 and gets 132, and
// 0x2201 gets 154.
int Report05Length(uint16_t chipId) {
    if (ChipFamily(chipId) == kFamily29)
        return kReport05Family29;
    return chipId >= kChip2300 ? kReport05From2300 : kReport05Below2300;
}

// The family tests come before the threshold, so 0x2201 gets 70. 0x2301 falls through to the
// threshold and gets 19, and 0x2401 gets 70.
int Report06InLength(uint16_t chipId) {
    uint16_t family = ChipFamily(chipId);
    if (family == kFamily22 || family == kFamily28)
        return kReport06Long;
    if (family == kFamily26 || family == kFamily29)
        return kReport06Family26And29;
    return chipId >= kChip2400 ? kReport06Long : kReport06InBelow2400;
}

// Only chips below 0x2400 outside families 0x22, 0x28 and 0x29 read 55 bytes; 0x2301, for example.
int Report07InLength(uint16_t chipId) {
    uint16_t family = ChipFamily(chipId);
    if (family == kFamily22 || family == kFamily28 || family == kFamily29)
        return kReport07Short;
    return chipId >= kChip2400 ? kReport07Short : kReport07InBelow2400;
}

// Ranges include their lower bound and exclude their upper one. Family 0x26 shares the lists of
// families 0x24 and 0x25, whose "0x08" it offers, so it reads the report with their length.
int Report08InLength(uint16_t chipId) {
    // For example, 0x2601 lies in [0x2400, 0x2700) and gets 57, 0x2302 gets 43, and 0x2201 or
    // 0x2801 get 0.
    if (chipId >= kChip2400 && chipId < kChip2700)
        return kReport08From2400;
    if (chipId >= kChip2300 && chipId < kChip2400)
        return kReport08From2300;
    return 0;
}

constexpr int kReport07OutLength = kReport07Short;
constexpr int kReport07HeaderSize = 2;
constexpr int kReport09InLength = 43;
constexpr int kReport0BInLength = 349;
constexpr int kReport05InLengthFamily28 = 81;
constexpr int kReport06OutLengthFamily29 = kReport06Family26And29;
constexpr int kReport06OutLengthFamily22 = kReport06Long;

// The FeatureOut entry whose report takes its slot from frame box 1045.
constexpr std::u16string_view kSlotBoxReportText = u"0x0A";

}  // namespace

// Returns a copy of the first matching row; an id outside the table, kNoChipId included, gives
// nullopt.
std::optional<ChipModel> FindChipModel(uint16_t chipId) {
    auto it = std::find_if(kChipModels.begin(), kChipModels.end(),
                           [chipId](const ChipModel& m) { return m.chipId == chipId; });
    if (it == kChipModels.end())
        return std::nullopt;
    return *it;
}

std::span<const ChipModel> KnownChipModels() {
    return kChipModels;
}

// For example, 0x2901 masks to 0x2900, which is in kSmallImageFamilies, so it gets 0x6000; 0x2201
// gets 0x8000.
int ImageAreaSize(uint16_t chipId) {
    return In(ChipFamily(chipId), kSmallImageFamilies) ? kSmallImageArea : kLargeImageArea;
}

// Integer division of the area by kSectorSize.
int ImageSectorCount(uint16_t chipId) {
    return ImageAreaSize(chipId) / static_cast<int>(kSectorSize);
}

EepromSignature EepromSignatureOf(uint16_t chipId) {
    for (const SignatureRow& row : kSignatures) {
        if (row.chipId == chipId)
            return row.signature;
    }
    return kNoSignature;
}

// 0x0100, 0x0200 and 0x2200 are the known models below the threshold.
bool QueriesFirmwareVersion(uint16_t chipId) {
    return chipId >= kFirstVersionQueryChip;
}

bool BootModeWithoutQuery(uint16_t chipId) {
    return chipId == kBootLoaderChip;
}

bool TreatAsBootMode(uint16_t chipId) {
    return chipId == kAlwaysBootChip;
}

int MaxSectorNumber(uint16_t chipId) {
    return chipId >= kFirstHighSectorChip ? kHighestSectorNumber : kHighestBaseSectorNumber;
}

// A negative sector number is refused for every chip.
bool SectorWritable(uint16_t chipId, int sectorNumber) {
    return sectorNumber >= 0 && sectorNumber <= MaxSectorNumber(chipId);
}

// Any family not listed passes, including the family of kNoChipId (0xFF00).
bool EngineeringAllowed(uint16_t chipId) {
    return !In(ChipFamily(chipId), kNoEngineeringFamilies);
}

bool RfSromUpdatesWithoutVersion(uint16_t chipId) {
    return ChipFamily(chipId) == kFamily26;
}

std::optional<int> DfuMinimumVersion(uint16_t chipId) {
    uint16_t family = ChipFamily(chipId);
    if (family == kFamily26)
        return kDfuMinimumFamily26;
    if (family == kFamily22 || family == kFamily23)
        return kDfuMinimumFamily22And23;
    return std::nullopt;
}

// Only families 0x22 and 0x23 are disabled here, even though DfuMinimumVersion also gives family
// 0x26 a minimum.
bool DfuDisabledAtSelection(uint16_t chipId, int firmwareVersion) {
    uint16_t family = ChipFamily(chipId);
    if (family != kFamily22 && family != kFamily23)
        return false;
    return firmwareVersion < kDfuMinimumFamily22And23;
}

bool UsesDfuPair06(uint16_t chipId) {
    uint16_t family = ChipFamily(chipId);
    return family == kFamily26 || family == kFamily29;
}

ControlBytes DfuStartCommand(uint16_t chipId) {
    return UsesDfuPair06(chipId) ? kDfuStartPair06 : kDfuStartPair05;
}

ControlBytes DfuAbortCommand(uint16_t chipId) {
    return UsesDfuPair06(chipId) ? kDfuAbortPair06 : kDfuAbortPair05;
}

std::optional<BootLoaderVersionStamp> BootLoaderVersionStampOf(uint16_t chipId) {
    if (ChipFamily(chipId) != kFamily29)
        return std::nullopt;
    return kFamily29Stamp;
}

bool DfuVersionFromFileName(uint16_t chipId) {
    return BootLoaderVersionStampOf(chipId).has_value();
}

// Writes the mark first, then the version byte, and only after the length check, so a refused call
// leaves the span untouched.
bool StampBootLoaderVersion(uint16_t chipId, std::span<uint8_t> bootLoader,
                            uint8_t versionLowByte) {
    const std::optional<BootLoaderVersionStamp> stamp = BootLoaderVersionStampOf(chipId);
    // The span must be longer than the larger offset: 0x2000 bytes pass, 0x1FFF bytes fail.
    if (!stamp || bootLoader.size() <= std::max(stamp->markOffset, stamp->versionOffset))
        return false;
    bootLoader[stamp->markOffset] = stamp->mark;
    bootLoader[stamp->versionOffset] = versionLowByte;
    return true;
}

std::chrono::milliseconds EepromStepInterval(uint16_t chipId) {
    return In(chipId, kSlowEepromChips) ? kEepromStepSlow : kEepromStepFast;
}

bool UsesSystemParameterTableA(uint16_t chipId) {
    return chipId >= kFirstTableAChip;
}

bool IdentityVendorFirst(uint16_t chipId) {
    return chipId >= kFirstVendorFirstChip;
}

// Families 0x22, 0x28 and any unknown family fall through to kIdsOther, which also serves as their
// Out list.
std::span<const std::u16string_view> FeatureInReportIds(uint16_t chipId) {
    uint16_t family = ChipFamily(chipId);
    if (IsFamily24To26(family))
        return kInIds242526;
    if (family == kFamily23)
        return kInIds23;
    if (family == kFamily29)
        return kInIds29;
    return kIdsOther;
}

std::span<const std::u16string_view> FeatureOutReportIds(uint16_t chipId) {
    uint16_t family = ChipFamily(chipId);
    if (IsFamily24To26(family))
        return kOutIds242526;
    if (family == kFamily23)
        return kOutIds23;
    if (family == kFamily29)
        return kOutIds29;
    return kIdsOther;
}

// Before any selection, the lists are those of family 0x23.
std::span<const std::u16string_view> DefaultFeatureInReportIds() {
    return kInIds23;
}

std::span<const std::u16string_view> DefaultFeatureOutReportIds() {
    return kOutIds23;
}

int FeatureInLength(uint16_t chipId, uint8_t reportId) {
    uint16_t family = ChipFamily(chipId);
    switch (reportId) {
        case kReport04:
        case kReport0A:
            return kFullReport;
        case kReport05:
            // Family 0x28 reads report 0x05 with 81 bytes, overriding the 132 that Report05Length
            // would give it.
            return family == kFamily28 ? kReport05InLengthFamily28 : Report05Length(chipId);
        case kReport06:
            return Report06InLength(chipId);
        case kReport07:
            return Report07InLength(chipId);
        case kReport08:
            return Report08InLength(chipId);
        case kReport09:
            // Every id from 0x2400 up gets 43 here, including 0x2901 and 0x3300, whose lists do
            // not offer 0x09.
            return chipId >= kChip2400 ? kReport09InLength : 0;
        case kReport0B:
            return family == kFamily29 ? kReport0BInLength : 0;
        default:
            return 0;
    }
}

// Reports 0x08, 0x09 and 0x0B have no out length, so the function returns 0 for them.
int FeatureOutLength(uint16_t chipId, uint8_t reportId) {
    uint16_t family = ChipFamily(chipId);
    switch (reportId) {
        case kReport04:
        case kReport0A:
            return kFullReport;
        case kReport05:
            return Report05Length(chipId);
        case kReport06:
            if (family == kFamily29)
                return kReport06OutLengthFamily29;
            if (family == kFamily22)
                return kReport06OutLengthFamily22;
            // The other chips send report 0x06 with the length they read it with.
            return Report06InLength(chipId);
        case kReport07:
            return kReport07OutLength;
        default:
            return 0;
    }
}

// Depends only on the report id, not on the chip.
int FeatureOutHeaderSize(uint8_t reportId) {
    switch (reportId) {
        case kReport04:
        case kReport05:
        case kReport06:
        case kReport0A:
            return static_cast<int>(kLargeReportHeaderSize);
        case kReport07:
            return kReport07HeaderSize;
        default:
            return 0;
    }
}

// The shown text is compared, not a fixed position: family 0x23 has "0x0A" at index 3, and family
// 0x29's Out list has no "0x0A", so every index returns false for it.
bool FeatureOutEntryUsesSlotBox(uint16_t chipId, int index) {
    const std::span<const std::u16string_view> ids = FeatureOutReportIds(chipId);
    if (index < 0 || static_cast<std::size_t>(index) >= ids.size())
        return false;
    return ids[static_cast<std::size_t>(index)] == kSlotBoxReportText;
}

}  // namespace protocol
