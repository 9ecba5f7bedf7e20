// The bytes that cross the wire between the host and the controller, named after what the device
// does with them. The device model speaks only these; it shares no header with the host side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emulator {

// The 9-byte command report on the command interface: report id 0, command code, 7 parameters.
inline constexpr std::size_t kCommandLength = 9;
inline constexpr uint8_t kCommandReportId = 0x00;
inline constexpr std::size_t kCommandCodeByte = 1;
inline constexpr std::size_t kStatusByte = 1;

// Status values of an answer (byte 1).
inline constexpr uint8_t kStatusDone = 0xB0;
inline constexpr uint8_t kStatusBusy = 0xB1;
inline constexpr uint8_t kStatusDoneToo = 0xB2;  // a further final status the host accepts as done
inline constexpr uint8_t kStatusNoAnswer = 0xFF;
inline constexpr uint8_t kStatusObservation = 0xF1;  // the observation-point answer
// The model's own: a command or sector the device refused. Not one of the host's valid statuses.
inline constexpr uint8_t kStatusRefused = 0xB3;

// Command codes (byte 1).
inline constexpr uint8_t kCmdControl = 0xC4;
inline constexpr uint8_t kCmdSensor = 0xC5;
inline constexpr uint8_t kCmdEepromWrite = 0xDE;
inline constexpr uint8_t kCmdEepromRead = 0xDF;

// Control sub-commands (byte 2 of a 0xC4 command).
inline constexpr uint8_t kSubApplyEeprom = 0x00;
inline constexpr uint8_t kSubRestart = 0x01;
inline constexpr uint8_t kSubStopScript = 0x02;
inline constexpr uint8_t kSubLed = 0x03;
inline constexpr uint8_t kSubFlashMode = 0x05;
inline constexpr uint8_t kSubFlashEnd = 0x06;
inline constexpr uint8_t kSubProfile = 0x07;
inline constexpr uint8_t kSubVersion = 0x08;
inline constexpr uint8_t kSubReset = 0x0A;
inline constexpr uint8_t kSubScriptSelect = 0x0B;
inline constexpr uint8_t kSubConfigSelect = 0x0C;
inline constexpr uint8_t kSubObservation = 0x0D;
inline constexpr uint8_t kSubBootQuery = 0x0F;

// Parameters of sub-command 0x05 (bytes 3 and 4).
inline constexpr uint8_t kFlashBootRequest = 0x10;    // 05 10 00: clear code flash, boot loader
inline constexpr uint8_t kFlashWriteStartLow = 0x00;  // 05 00 10: write start
inline constexpr uint8_t kFlashWriteStartHigh = 0x10;
inline constexpr uint8_t kFlashDfuStart = 0xF1;  // 05 F1: boot-loader update start (most families)
inline constexpr uint8_t kFlashDfuAbort = 0xF2;  // 05 F2: boot-loader update abort

// Parameters of sub-command 0x06 (byte 3).
inline constexpr uint8_t kEndWrite = 0x00;  // write end; in the application: leave button test
inline constexpr uint8_t kEnterButtonTest = 0x01;
inline constexpr uint8_t kDfuStartAlt =
    0x03;  // 06 03: boot-loader update start, families 0x26/0x29

// Parameters of sub-command 0x08 (byte 3).
inline constexpr uint8_t kVersionFirmware = 0x00;
inline constexpr uint8_t kVersionSensorSram = 0x01;
inline constexpr uint8_t kSramAnswerMark1 = 0x5A;  // answer 00 B0 5A A5 <version>
inline constexpr uint8_t kSramAnswerMark2 = 0xA5;

// Sub-command 0x03: byte 3 below this is a single-LED mode, equal to it the all-LED form.
inline constexpr uint8_t kLedAll = 0x03;

// Sub-command 0x0B: byte 4 says whether the selected slot is read (0) or written (1).
inline constexpr uint8_t kSlotForWriting = 0x01;

// Boot-mode query answer: 00 B0 0A ... with byte 4 == byte 6 in the boot loader.
inline constexpr uint8_t kBootAnswerMark = 0x0A;
inline constexpr uint8_t kApplicationRunning = 0x01;

// Echo codes (byte 2 of an answer).
inline constexpr uint8_t kEchoEepromRead = 0xC0;
inline constexpr uint8_t kEchoEepromWrite = 0xC1;
inline constexpr uint8_t kEchoSensor = 0xC2;
inline constexpr uint8_t kEchoSector = 0x0A;

// Sensor register access (byte 2 of a 0xC5 command).
inline constexpr uint8_t kSensorWrite = 0x00;
inline constexpr uint8_t kSensorRead = 0x01;

// EEPROM addresses: bit 15 marks a direct write; the rest addresses the byte.
inline constexpr uint16_t kEepromDirectMark = 0x8000;
inline constexpr uint16_t kEepromAddressMask = 0x7FFF;

// Large reports on the large-report interface.
inline constexpr uint8_t kReportMacro = 0x04;
inline constexpr uint8_t kReportSector = 0x0A;
inline constexpr uint8_t kFirstLargeReport = 0x04;
inline constexpr uint8_t kLastLargeReport = 0x0B;
inline constexpr std::size_t kBlockReportLength = 2053;
inline constexpr std::size_t kBlockHeaderBytes = 4;
inline constexpr std::size_t kBlockBytes = 2048;
inline constexpr uint8_t kReadAnswerMark = 0xB0;  // byte 0 of every large report the device answers
inline constexpr uint8_t kSectorMark = 0x08;      // byte 1 of a sector or macro block sent

// Sector numbers the device takes.
inline constexpr int kHighestSector = 62;
inline constexpr int kFirstDataSectorInApplication = 16;
// Chips below this id have no flash sectors above 15 (their flash ends with the image area).
inline constexpr uint16_t kFirstChipWithHighSectors = 0x2600;
inline constexpr std::size_t kBootLoaderAreaBytes = 0x2000;

}  // namespace emulator
