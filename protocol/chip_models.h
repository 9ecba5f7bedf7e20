// The chip models of the controller family and every rule that the program keys on a chip id.
//
// A chip id is the 16-bit HID version number of a controller; its high byte is the family. Every
// folder asks these functions instead of comparing chip ids itself, so that a rule lives in one
// place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/protocol_constants.h"

namespace protocol {

inline constexpr uint16_t kFamilyMask = 0xFF00;
inline constexpr uint16_t ChipFamily(uint16_t chipId) {
    return chipId & kFamilyMask;
}

// The model that a reset selects, before any chip id is known.
inline constexpr uint16_t kDefaultChipId = 0x2201;
inline constexpr int kDefaultEepromSize = 4032;
// Callers pass this when they have no device entry; no model has it.
inline constexpr uint16_t kNoChipId = 0xFFFF;

// Flash image areas.
inline constexpr int kSmallImageArea = 0x6000;  // 12 sectors
inline constexpr int kLargeImageArea = 0x8000;  // 16 sectors

// Fixed bytes that a chip's EEPROM must hold. The first byte is read and compared before the
// second. A model without a signature still has its first byte read, and the check fails
// whatever it holds.
struct EepromSignature {
    int firstAddress = 0;
    uint8_t firstValue = 0;
    int secondAddress = 0;
    uint8_t secondValue = 0;
    bool checkable = false;
};

struct ChipModel {
    uint16_t chipId;
    int eepromSize;
};

// The chip ids that SetChipModel knows, with their EEPROM sizes; nothing for any other id.
std::optional<ChipModel> FindChipModel(uint16_t chipId);
// All known models, in ascending chip id order.
std::span<const ChipModel> KnownChipModels();

// Bytes of the application image in flash: 0x6000 for families 0x01, 0x02, 0x27, 0x29 and 0x33,
// 0x8000 for every other id (known to SetChipModel or not).
int ImageAreaSize(uint16_t chipId);
int ImageSectorCount(uint16_t chipId);

EepromSignature EepromSignatureOf(uint16_t chipId);

// The firmware-version query (and the SRAM code version of the console) runs only from 0x2201 up.
bool QueriesFirmwareVersion(uint16_t chipId);
// The boot-mode query reports boot mode without asking the device (0x3300 is the boot loader's
// own id).
bool BootModeWithoutQuery(uint16_t chipId);
// The flash update treats the device as already in boot mode and never asks it (0x2700).
bool TreatAsBootMode(uint16_t chipId);
// Highest sector number that may be written: 62 from 0x2600 up, 15 below.
int MaxSectorNumber(uint16_t chipId);
bool SectorWritable(uint16_t chipId, int sectorNumber);
// The selection step enables the engineering functions for every family but 0x01, 0x02 and 0x33.
bool EngineeringAllowed(uint16_t chipId);
// A selection pass without a firmware-version answer enables the RF and SROM updates (family
// 0x26).
bool RfSromUpdatesWithoutVersion(uint16_t chipId);
// Lowest firmware version that a boot-loader (DFU) update needs: family 0x26: 6; families 0x22
// and 0x23: 32; nothing (no need, no query result needed) for the others.
std::optional<int> DfuMinimumVersion(uint16_t chipId);
// The selection step disables the DFU update when a device of family 0x22 or 0x23 answers with a
// version below 32.
bool DfuDisabledAtSelection(uint16_t chipId, int firmwareVersion);
// Families 0x26 and 0x29 start and abort a DFU update with 0x06 0x03 / 0x06 0x00, the others with
// 0x05 0xF1 / 0x05 0xF2.
bool UsesDfuPair06(uint16_t chipId);
ControlBytes DfuStartCommand(uint16_t chipId);
ControlBytes DfuAbortCommand(uint16_t chipId);
// Where a boot-loader image carries the boot loader's version: family 0x29 only, in the last two
// bytes of the 0x2000-byte boot-loader part, '<' (0x3C) and the version's low byte.
struct BootLoaderVersionStamp {
    std::size_t markOffset;
    std::size_t versionOffset;
    uint8_t mark;
};
std::optional<BootLoaderVersionStamp> BootLoaderVersionStampOf(uint16_t chipId);
// Family 0x29 takes the boot loader's version from the DFU file name (it has the stamp).
bool DfuVersionFromFileName(uint16_t chipId);
// Writes the stamp of a version whose low byte is `versionLowByte` into `bootLoader` (the
// boot-loader part of an image). False, with nothing changed, for a chip without the stamp or a
// part too short to hold it.
bool StampBootLoaderVersion(uint16_t chipId, std::span<uint8_t> bootLoader, uint8_t versionLowByte);
// Period of the EEPROM run steps: 60 ms for 0x2901 and 0x3301, 30 ms for the others.
std::chrono::milliseconds EepromStepInterval(uint16_t chipId);
// The console's system-parameter reset writes table A from 0x2300 up, table B below.
bool UsesSystemParameterTableA(uint16_t chipId);
// The USB identity area of the EEPROM holds the vendor id before the product id from 0x2600 up,
// the product id first below.
bool IdentityVendorFirst(uint16_t chipId);

// ---- Feature report console ----
// Report ids offered by the FeatureIn and FeatureOut lists, as the lists show them.
std::span<const std::u16string_view> FeatureInReportIds(uint16_t chipId);
std::span<const std::u16string_view> FeatureOutReportIds(uint16_t chipId);
// The lists before any device is selected.
std::span<const std::u16string_view> DefaultFeatureInReportIds();
std::span<const std::u16string_view> DefaultFeatureOutReportIds();
// Length of a long report read (report id byte included); 0 where the chip has no such report.
int FeatureInLength(uint16_t chipId, uint8_t reportId);
// Length and header size of a long report sent; 0 where none is defined for the chip.
int FeatureOutLength(uint16_t chipId, uint8_t reportId);
int FeatureOutHeaderSize(uint8_t reportId);
// Whether choosing FeatureOut list entry `index` makes frame box 1045 the slot box: the entry
// that shows report 0x0A, which is the report sent there.
bool FeatureOutEntryUsesSlotBox(uint16_t chipId, int index);

}  // namespace protocol
