/*
 * Turns the virtual controller's transfer records into trace lines with a small state machine.
 * Describe sends a failed record on a controller interface to a short failure line, a successful
 * command set to DescribeCommand, a command get to DescribeAnswer and a large set to
 * DescribeLargeSet. A command or a sector report sets awaiting_ to the answer it expects.
 * DescribeAnswer reads the following gets against that, stays silent on polls that are not
 * answered yet, and clears awaiting_ once an answer settles. lastSector_ and firmwareVersion_
 * carry the last sector sent and the last version answered from one call to the next.
 */
#include "tools/ostrel-demo/transfer_trace.h"

#include <cstdio>

#include "emulator/device_codes.h"

namespace demo {
namespace {

using emulator::TransferKind;

// Bytes of a command report (00 code sub p1 p2 ...) and of its answer (00 status echo ...).
constexpr std::size_t kSubByte = 2;
constexpr std::size_t kFirstParamByte = 3;
constexpr std::size_t kSecondParamByte = 4;
constexpr std::size_t kEchoByte = 2;
constexpr std::size_t kVersionByte = 4;   // 00 B0 08 00 vv
// The boot loader is recognised by its echo mark together with equal bytes at this offset and at
// kBootMarkCopyByte. The shared value is shown as its version.
constexpr std::size_t kBootMarkByte = 4;  // 00 B0 0A 0F bb 00 bb in the boot loader
constexpr std::size_t kBootMarkCopyByte = 6;
constexpr std::size_t kStatusSectorByte = 3;  // 00 B0 0A sector checksum
// Bytes of a sector report: 0A 08 sector checksum data[2048] spare.
constexpr std::size_t kReportSectorByte = 2;
constexpr std::size_t kReportChecksumByte = 3;
// The command bytes shown for a command the trace has no name for.
constexpr std::size_t kShownCommandBytes = 5;
// The bytes shown of a set that failed: a command report whole, the header of a large report.
constexpr std::size_t kShownFailedBytes = 9;

// The byte at `index`, or 0 when the record is shorter.
uint8_t At(const std::vector<uint8_t>& bytes, std::size_t index) {
    // A short record therefore reads as zeros instead of going out of bounds.
    return index < bytes.size() ? bytes[index] : 0;
}

// Two-digit lower-case hex: 5 gives "0x05" and 171 gives "0xab".
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// Upper-case bytes separated by spaces, stopping at the end of the record. For the bytes 00 C4 05
// 10 00 with first 1 and count 5, only four bytes exist, so the result is "C4 05 10 00".
std::string HexBytes(const std::vector<uint8_t>& bytes, std::size_t first, std::size_t count) {
    std::string text;
    for (std::size_t i = first; i < bytes.size() && i < first + count; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
        text += text.empty() ? "" : " ";
        text += byte;
    }
    return text;
}

// "sector  3/12" for the sector with index 2 of 12.
std::string SectorText(int index, int count) {
    char text[32];
    if (count > 0)
        std::snprintf(text, sizeof text, "sector %2d/%d", index + 1, count);
    else
        std::snprintf(text, sizeof text, "sector %d", index + 1);
    return text;
}

// Only failures on these four interfaces produce a line; failed records of any other kind are
// dropped.
bool OnControllerInterfaces(TransferKind kind) {
    return kind == TransferKind::CommandSet || kind == TransferKind::CommandGet ||
           kind == TransferKind::LargeSet || kind == TransferKind::LargeGet;
}

}  // namespace

std::optional<std::string> TransferTrace::Describe(const emulator::TransferRecord& record,
                                                   int sectorCount) {
    if (!record.ok) {
        if (!OnControllerInterfaces(record.kind))
            return {};
        std::string line = std::string(emulator::KindName(record.kind)) + " failed";
        // Failed sets show their first nine bytes, which is all of a command report or the header
        // of a sector report. Failed gets carry no useful bytes, so they show only the kind and
        // any note.
        if (emulator::IsSet(record.kind))
            line += ": " + HexBytes(record.bytes, 0, kShownFailedBytes);
        if (!record.note.empty())
            line += " (" + record.note + ")";
        return line;
    }
    switch (record.kind) {
        case TransferKind::CommandSet:
            return DescribeCommand(record.bytes);
        case TransferKind::CommandGet:
            return DescribeAnswer(record.bytes, sectorCount);
        case TransferKind::LargeSet:
            return DescribeLargeSet(record, sectorCount);
        // Successful large gets and every other kind add nothing.
        default:
            return {};
    }
}

std::optional<std::string> TransferTrace::DescribeCommand(const std::vector<uint8_t>& bytes) {
    // Each command forgets what was awaited before, so a get is only ever read as the answer to
    // the command sent just before it.
    awaiting_ = Awaiting::Nothing;
    const uint8_t code = At(bytes, emulator::kCommandCodeByte);
    const uint8_t sub = At(bytes, kSubByte);
    const uint8_t first = At(bytes, kFirstParamByte);
    const uint8_t second = At(bytes, kSecondParamByte);
    if (code == emulator::kCmdControl) {
        // The version query and the boot-mode query print nothing themselves; their line comes
        // from the answer they arm.
        if (sub == emulator::kSubVersion && first == emulator::kVersionFirmware) {
            awaiting_ = Awaiting::Version;
            return {};
        }
        if (sub == emulator::kSubBootQuery) {
            awaiting_ = Awaiting::BootMode;
            return {};
        }
        if (sub == emulator::kSubFlashMode && first == emulator::kFlashBootRequest && second == 0) {
            return {
                "boot request (C4 05 10 00): the controller clears its code flash and "
                "restarts in its boot loader"};
        }
        if (sub == emulator::kSubFlashMode && first == emulator::kFlashWriteStartLow &&
            second == emulator::kFlashWriteStartHigh) {
            return {"write start (C4 05 00 10)"};
        }
        if (sub == emulator::kSubFlashEnd && first == emulator::kEndWrite)
            return {"write end (C4 06 00)"};
        if (sub == emulator::kSubRestart)
            return {"restart (C4 01)"};
    }
    // Any other command shows five bytes starting at the code byte: the code, the sub-command and
    // up to three parameters.
    return {"command " + HexBytes(bytes, emulator::kCommandCodeByte, kShownCommandBytes)};
}

std::optional<std::string> TransferTrace::DescribeAnswer(const std::vector<uint8_t>& bytes,
                                                         int sectorCount) {
    const uint8_t status = At(bytes, emulator::kStatusByte);
    // While awaiting_ is Nothing, gets are polls with nothing to report.
    switch (awaiting_) {
        case Awaiting::Nothing:
            return {};
        case Awaiting::Version: {
            // An answer whose status is not done, or that echoes another sub-command, leaves
            // Version armed, so the next poll is checked again.
            if (status != emulator::kStatusDone || At(bytes, kEchoByte) != emulator::kSubVersion)
                return {};  // not answered yet; the host asks again
            awaiting_ = Awaiting::Nothing;
            firmwareVersion_ = At(bytes, kVersionByte);
            return {"firmware version " + std::to_string(*firmwareVersion_) + " (answer " +
                    HexBytes(bytes, 0, bytes.size()) + ")"};
        }
        case Awaiting::BootMode: {
            if (status != emulator::kStatusDone)
                return {};
            awaiting_ = Awaiting::Nothing;
            // Any settled answer without the mark, or with bytes 4 and 6 unequal, counts as the
            // application answering. Following the layout above, bytes 4 and 6 both 0x07 give
            // "version 7".
            const bool bootLoader = At(bytes, kEchoByte) == emulator::kBootAnswerMark &&
                                    At(bytes, kBootMarkByte) == At(bytes, kBootMarkCopyByte);
            if (!bootLoader)
                return {"boot-mode query: the application answers, not in boot mode yet"};
            return {"boot-mode query: the boot loader (version " +
                    std::to_string(At(bytes, kBootMarkByte)) + ") answers: boot mode reached"};
        }
        case Awaiting::SectorStatus: {
            const std::string sector = SectorText(lastSector_, sectorCount);
            // Busy prints a line on every poll and keeps waiting; a missing answer keeps waiting
            // silently.
            if (status == emulator::kStatusBusy)
                return {sector + ": busy"};
            if (status == emulator::kStatusNoAnswer)
                return {};
            awaiting_ = Awaiting::Nothing;
            // Either done code counts, but only when the answer echoes a sector and names
            // lastSector_; any other settled answer is printed whole as not confirmed.
            const bool done = status == emulator::kStatusDone || status == emulator::kStatusDoneToo;
            const bool forThisSector = At(bytes, kEchoByte) == emulator::kEchoSector &&
                                       At(bytes, kStatusSectorByte) == lastSector_;
            if (done && forThisSector)
                return {sector + " confirmed (status " + Hex(status) + ")"};
            return {sector + " NOT confirmed: answer " + HexBytes(bytes, 0, bytes.size())};
        }
    }
    // Reached only if awaiting_ holds a value outside its enumerators.
    return {};
}

std::optional<std::string> TransferTrace::DescribeLargeSet(const emulator::TransferRecord& record,
                                                           int sectorCount) {
    const auto& bytes = record.bytes;
    // Only sector reports count; other large sets leave the state as it was.
    if (At(bytes, 0) != emulator::kReportSector)
        return {};
    // The next command get is then read as this sector's status. The line states kBlockBytes, not
    // the record's length.
    lastSector_ = At(bytes, kReportSectorByte);
    awaiting_ = Awaiting::SectorStatus;
    return {SectorText(lastSector_, sectorCount) +
            " written: " + std::to_string(emulator::kBlockBytes) + " bytes, checksum " +
            Hex(At(bytes, kReportChecksumByte))};
}

}  // namespace demo
