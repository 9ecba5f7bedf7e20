// The large-report interface: sector reports, macro blocks and the other long reports.
#include <algorithm>
#include <span>

#include "emulator/chip_family.h"
#include "emulator/controller_core.h"

namespace emulator {
namespace {

// Header layout of a block report: id, mark, slot or sector number, then the payload checksum. In
// a get answer, byte 0 is replaced by the read-answer mark and the id moves to byte 1.
constexpr std::size_t kIdByte = 0;
constexpr std::size_t kMarkByte = 1;
constexpr std::size_t kSlotByte = 2;  // the sector number of a sector report
constexpr std::size_t kChecksumByte = 3;
constexpr std::size_t kAnswerIdByte = 1;
constexpr std::size_t kMinimalReport = 2;  // the answer mark and the report id

// A long report that was never set answers this pattern in its bytes from 2 on.
uint8_t UnsetPattern(std::size_t index, uint8_t reportId) {
    // Example: report 0x04 at index 5 answers 0x01.
    return static_cast<uint8_t>(index ^ reportId);
}

// Views the kBlockBytes bytes after the header; the caller must pass a full block report.
std::span<const uint8_t> Payload(const uint8_t* report) {
    return {report + kBlockHeaderBytes, kBlockBytes};
}

}  // namespace

bool ControllerCore::HandleLargeSet(const uint8_t* data, std::size_t length, std::string& note) {
    const uint8_t id = data[kIdByte];
    // The boot loader accepts only full-length sector reports, whatever the chip's report table
    // says.
    if (mode_ == Mode::BootLoader) {
        if (id != kReportSector || length != kBlockReportLength) {
            note = "boot loader takes only sector reports";
            return false;
        }
        HandleSector(data, note);
        return true;
    }
    const ReportLengths lengths = LargeReportLengths(config_.chipId, id);
    if (lengths.set == 0) {
        note = "no such report";
        return false;
    }
    if (length != lengths.set) {
        note = "wrong report length";
        return false;
    }
    // Stored before dispatch, so LastLargeReport also shows macro and sector reports that are then
    // refused.
    lastLarge_[id].assign(data, data + length);
    if (id == kReportMacro)
        return HandleMacroSet(data, note);
    // HandleSector's verdict goes into the answer and the refusal count; the set itself still
    // succeeds. A refused macro, by contrast, fails the set.
    if (id == kReportSector)
        HandleSector(data, note);
    return true;
}

bool ControllerCore::HandleLargeGet(uint8_t* data, std::size_t length, std::string& note) {
    const uint8_t id = data[kIdByte];
    if (mode_ == Mode::BootLoader) {
        note = "boot loader answers no long report";
        return false;
    }
    const ReportLengths lengths = LargeReportLengths(config_.chipId, id);
    // Checking length < 2 here protects the writes to bytes 0 and 1 below.
    if (lengths.get == 0 || length < kMinimalReport) {
        note = "no such report";
        return false;
    }
    if (length != lengths.get) {
        note = "wrong report length";
        return false;
    }
    if (id == kReportMacro) {
        AnswerMacro(data);
        return true;
    }
    // A report that was set answers its own bytes from index 2 onward at the same positions,
    // zero-padded if the stored copy is shorter. A report that was never set answers the
    // index-XOR-id pattern instead.
    data[kIdByte] = kReadAnswerMark;
    data[kAnswerIdByte] = id;
    auto stored = lastLarge_.find(id);
    for (std::size_t i = kMinimalReport; i < length; ++i) {
        if (stored == lastLarge_.end()) {
            data[i] = UnsetPattern(i, id);
        } else {
            data[i] = i < stored->second.size() ? stored->second[i] : 0;
        }
    }
    return true;
}

// Checks run in order: header mark, payload checksum, then storage. The first failure decides the
// note, and any failure counts one refusal and answers refused with the sector and checksum
// echoed.
void ControllerCore::HandleSector(const uint8_t* report, std::string& note) {
    const uint8_t sector = report[kSlotByte];
    const uint8_t checksum = report[kChecksumByte];
    bool stored = false;
    if (report[kMarkByte] != kSectorMark) {
        note = "sector refused: header";
    } else if (NegatedSum(Payload(report)) != checksum) {
        note = "sector refused: checksum";
    } else {
        stored = StoreSector(sector, report + kBlockHeaderBytes, note);
    }
    if (!stored) {
        ++flash_.sectorsRefused;
        SetAnswer(MakeAnswer(kStatusRefused, kEchoSector, sector, checksum));
        return;
    }
    // Only a stored sector passes config_.sectorBusyPolls, so refused sectors are answered without
    // that delay.
    SetAnswer(MakeAnswer(kStatusDone, kEchoSector, sector, checksum), 0, config_.sectorBusyPolls);
}

// Routes a sector by mode. In the boot loader, sectors inside the image go to the image. In the
// application, sectors go to the boot-loader area during an update, and low sectors are refused.
// Anything else falls through to the number and chip checks. Example: with a 0x6000 image (12
// sectors), sector 11 lands at offset 0x5800, while sector 12 goes on to the later checks.
bool ControllerCore::StoreSector(int sector, const uint8_t* payload, std::string& note) {
    const auto imageSectors = static_cast<int>(flash_.image.size() / kSectorBytes);
    const auto bootSectors = static_cast<int>(flash_.bootLoaderArea.size() / kSectorBytes);
    if (mode_ == Mode::BootLoader) {
        // With requireWriteStart set, every boot-loader sector is refused until the write start
        // has been seen, including sectors outside the image.
        if (config_.requireWriteStart && !flash_.writeStarted) {
            note = "sector refused: no write start";
            return false;
        }
        if (sector < imageSectors) {
            std::copy_n(payload, kSectorBytes, flash_.image.begin() + sector * kSectorBytes);
            flash_.writtenSectors[sector] = true;
            return true;
        }
    } else {
        if (console_.bootLoaderUpdate && sector < bootSectors) {
            std::copy_n(payload, kSectorBytes,
                        flash_.bootLoaderArea.begin() + sector * kSectorBytes);
            flash_.bootLoaderSectors[sector] = true;
            return true;
        }
        if (sector < kFirstDataSectorInApplication) {
            note = "sector refused: the application runs from it";
            return false;
        }
    }
    if (sector > kHighestSector) {
        note = "sector refused: number";
        return false;
    }
    if (config_.chipId < kFirstChipWithHighSectors) {
        note = "sector refused: no such sector on this chip";
        return false;
    }
    // Replaces the whole stored copy, so a second write to the same number overwrites the first.
    flash_.otherSectors[sector].assign(payload, payload + kSectorBytes);
    return true;
}

bool ControllerCore::HandleMacroSet(const uint8_t* report, std::string& note) {
    const uint8_t slot = report[kSlotByte];
    // The slot in the report must equal the console's selected script slot, and that slot must be
    // open for writing.
    if (!console_.scriptForWriting || slot != console_.scriptSlot) {
        note = "macro refused: slot not selected for writing";
        return false;
    }
    if (NegatedSum(Payload(report)) != report[kChecksumByte]) {
        note = "macro refused: checksum";
        return false;
    }
    macros_[slot].assign(report + kBlockHeaderBytes, report + kBlockHeaderBytes + kBlockBytes);
    return true;
}

// Answers the console's selected slot, not any slot named in the request. An unwritten slot reads
// as 0xFF bytes with a checksum computed from that fill.
void ControllerCore::AnswerMacro(uint8_t* data) const {
    const uint8_t slot = console_.scriptSlot;
    auto it = macros_.find(slot);
    const std::vector<uint8_t> erased(kBlockBytes, kErasedByte);
    const std::vector<uint8_t>& image = it != macros_.end() ? it->second : erased;
    data[kIdByte] = kReadAnswerMark;
    data[kAnswerIdByte] = kReportMacro;
    data[kSlotByte] = slot;
    data[kChecksumByte] = NegatedSum(image);
    std::copy(image.begin(), image.end(), data + kBlockHeaderBytes);
    // Written after the copy, so the report's last byte is 0 whatever the block holds.
    data[kBlockReportLength - 1] = 0;
}

}  // namespace emulator
