// The controller's command protocol as it crosses the wire: report ids, command codes, status
// values, control sub-commands, report layouts, retry counts and waits.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace protocol {

using Millis = std::chrono::milliseconds;

// ---- The 9-byte command report ------------------------------------------------------------------

inline constexpr std::size_t kCommandReportSize = 9;
inline constexpr uint8_t kCommandReportId = 0x00;

// Byte positions in the command report.
inline constexpr std::size_t kReportIdByte = 0;
inline constexpr std::size_t kCodeByte = 1;    // command code, or the status of an answer
inline constexpr std::size_t kStatusByte = 1;  // the same byte read as an answer
inline constexpr std::size_t kFirstParameterByte = 2;
inline constexpr std::size_t kSubCommandByte = 2;  // of command 0xC4

// Command codes (byte 1).
inline constexpr uint8_t kCmdControl = 0xC4;
inline constexpr uint8_t kCmdSensorRegister = 0xC5;
inline constexpr uint8_t kCmdEepromWrite = 0xDE;
inline constexpr uint8_t kCmdEepromRead = 0xDF;

// Answer status values (byte 1 of an answer).
inline constexpr uint8_t kStatusDone = 0xB0;
inline constexpr uint8_t kStatusBusy = 0xB1;
inline constexpr uint8_t kStatusFinal = 0xB2;  // a further final status of the sector status read
inline constexpr uint8_t kStatusNoAnswer = 0xFF;

// ---- Control sub-commands (command 0xC4, bytes 2 to 5) ------------------------------------------

using ControlBytes = std::array<uint8_t, 4>;

// The device clears its code flash and comes up in its boot loader.
inline constexpr ControlBytes kBootRequest{0x05, 0x10, 0x00, 0x00};
// Boot mode confirmed: the sectors follow.
inline constexpr ControlBytes kWriteStart{0x05, 0x00, 0x10, 0x00};
// Asks whether the boot loader runs; bytes 6 to 8 are sent as 0 with it.
inline constexpr ControlBytes kBootModeQuery{0x0F, 0xFF, 0x00, 0x00};
// After the last sector, and after a failed sector write.
inline constexpr ControlBytes kWriteEnd{0x06, 0x00, 0x00, 0x00};
// Runs the application that was written.
inline constexpr ControlBytes kRestart{0x01, 0x00, 0x00, 0x00};
// Boot-loader (DFU) updates: the 0x06 pair of the families that use it, the 0x05 pair of the rest.
inline constexpr ControlBytes kDfuStartPair06{0x06, 0x03, 0x00, 0x00};
inline constexpr ControlBytes kDfuAbortPair06{0x06, 0x00, 0x00, 0x00};
inline constexpr ControlBytes kDfuStartPair05{0x05, 0xF1, 0x00, 0x00};
inline constexpr ControlBytes kDfuAbortPair05{0x05, 0xF2, 0x00, 0x00};
// The firmware-version query: sub-command 0x08 with 0x00 in byte 3.
inline constexpr uint8_t kSubFirmwareVersion = 0x08;
inline constexpr uint8_t kFirmwareVersionArgument = 0x00;

// Answer to the firmware-version query: the version sits in byte 4; versions above 127 are not
// valid firmware versions.
inline constexpr std::size_t kVersionAnswerByte = 4;
inline constexpr int kHighestFirmwareVersion = 127;

// ---- Large reports ------------------------------------------------------------------------------

// Report id, three header bytes, 2048 data bytes, one spare byte.
inline constexpr std::size_t kLargeReportSize = 2053;
inline constexpr std::size_t kSectorSize = 2048;
inline constexpr std::size_t kLargeReportHeaderSize = 4;

// The large-report interface: the top-level collection that carries the long feature reports.
inline constexpr uint16_t kLargeReportUsagePage = 0x0008;
inline constexpr uint16_t kLargeReportUsage = 0x004B;

// Sector report (report id 0x0A).
inline constexpr uint8_t kReportSector = 0x0A;
inline constexpr uint8_t kSectorReportTag = 0x08;
inline constexpr std::size_t kSectorReportIdByte = 0;
inline constexpr std::size_t kSectorReportTagByte = 1;
inline constexpr std::size_t kSectorReportNumberByte = 2;
inline constexpr std::size_t kSectorReportChecksumByte = 3;
inline constexpr std::size_t kSectorReportDataByte = 4;
inline constexpr std::size_t kSectorReportSpareByte = 2052;
inline constexpr uint8_t kSectorReportSpareValue = 0x00;
inline constexpr int kHighestSectorNumber = 62;      // of any chip
inline constexpr int kHighestBaseSectorNumber = 15;  // writable on every chip

// Status answer after a sector report (read without a command).
inline constexpr std::size_t kStatusEchoByte = 2;      // 0x0A: the answer refers to a sector report
inline constexpr std::size_t kStatusSectorByte = 3;    // sector number of the last sector report
inline constexpr std::size_t kStatusChecksumByte = 4;  // checksum byte of the last sector report

// Boot-mode answer: 00 B0 0A, and byte 4 equal to byte 6 while the boot loader runs.
inline constexpr std::size_t kBootAnswerEchoByte = 2;
inline constexpr uint8_t kBootAnswerEcho = 0x0A;
inline constexpr std::size_t kBootAnswerMarkByte = 4;
inline constexpr std::size_t kBootAnswerMarkCopyByte = 6;
// The report is filled with this before the answer is read, so that a device that leaves it
// unchanged is not taken for one in boot mode.
inline constexpr uint8_t kBootAnswerPrefill = 0x01;

// Image checksum: the byte before the last one of the image area; the last may hold the marker.
inline constexpr uint8_t kImageMarker = 0xC5;

// ---- Console long reports and macros ---------------------------------------------------------

// A long report read: byte 0 is 0xB0 once the device answered, byte 1 repeats the report id.
inline constexpr std::size_t kLongAnswerStatusByte = 0;
inline constexpr std::size_t kLongAnswerIdByte = 1;
inline constexpr int kLongReportAttempts = 10;
inline constexpr Millis kLongReportRetryPause{176};  // between two reads without an answer

// Macro slots: command C4 0B slot dir selects the slot, report 0x04 carries the macro image.
inline constexpr uint8_t kSubMacroSlot = 0x0B;
inline constexpr uint8_t kMacroSlotForReading = 0x00;
inline constexpr uint8_t kMacroSlotForWriting = 0x01;
inline constexpr uint8_t kReportMacro = 0x04;
inline constexpr uint8_t kMacroReportTag = 0x08;  // byte 1 of a macro report sent
inline constexpr std::size_t kMacroReportTagByte = 1;
inline constexpr std::size_t kMacroReportSlotByte = 2;
inline constexpr std::size_t kMacroReportChecksumByte = 3;
inline constexpr std::size_t kMacroReportImageByte = 4;
inline constexpr std::size_t kMacroImageSize = 2048;
inline constexpr unsigned kHighestMacroSlot = 255;
inline constexpr Millis kMacroReadPause{100};   // between the slot command and the read
inline constexpr Millis kMacroWritePause{200};  // between the slot command and the write

// ---- Retries and waits --------------------------------------------------------------------------

inline constexpr int kCommandTries = 10;
inline constexpr Millis kRetryPause{120};         // after a failed transfer or attempt
inline constexpr Millis kPacingPause{10};         // after a send and a receive when pacing
inline constexpr Millis kBootQueryPause{10};      // between the boot-mode query and its answer
inline constexpr Millis kTransferTimeout{10000};  // a large-report worker
inline constexpr Millis kProbeTimeout{30000};     // a probe of the large-report search

// ---- Sizes of the protocol object ---------------------------------------------------------------

inline constexpr std::size_t kDevicePathUnits = 256;  // terminator included
inline constexpr std::size_t kLargeReportSlots = 127;
inline constexpr int kLargeReportUsableSlots = 126;  // a list holding 127 is not used
inline constexpr int32_t kNoLargeReportIndex =
    -1;  // the device has no large-report interface listed
inline constexpr std::size_t kLargeReportPathUnits = 260;
// The interface detail holds 260 bytes: a path of at most 127 UTF-16 units.
inline constexpr std::size_t kLargeReportSearchPathUnits = 127;
inline constexpr std::size_t kEepromCacheEntries = 8192;

}  // namespace protocol
