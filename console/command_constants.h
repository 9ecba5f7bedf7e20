// The command console's bytes on the wire: the answers it reads, the sensor register commands
// and the system-parameter reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/protocol_constants.h"

namespace console {

// Control sub-commands (byte 2 of command 0xC4) that the console treats apart or knows to leave
// the EEPROM alone.
inline constexpr uint8_t kSubApplyEeprom = 0x00;  // puts the EEPROM contents into effect
inline constexpr uint8_t kSubRestart = 0x01;
inline constexpr uint8_t kSubStopScript = 0x02;
inline constexpr uint8_t kSubButtonTest = 0x06;  // also the write end of an update
inline constexpr uint8_t kSubBootModeQuery = 0x0F;
inline constexpr uint8_t kSubBootControl = 0x05;       // byte 3 0x10: the boot request
inline constexpr uint8_t kBootRequestArgument = 0x10;  // clears the code flash
inline constexpr uint8_t kSubVersion = 0x08;           // byte 3: 0x00 firmware, 0x01 sensor SRAM
inline constexpr uint8_t kVersionFirmware = 0x00;
inline constexpr uint8_t kVersionSensorSram = 0x01;
inline constexpr uint8_t kSubLed = 0x03;
inline constexpr uint8_t kLedAll = 0x03;  // byte 3 of the all-LED rows
inline constexpr uint8_t kSubProfile = 0x07;
inline constexpr uint8_t kSubReset = 0x0A;  // byte 3 names what the controller resets
inline constexpr uint8_t kSubScriptSelect = 0x0B;
inline constexpr uint8_t kSubConfigSelect = 0x0C;
inline constexpr uint8_t kSubObservation = 0x0D;

// The answer to the observation-point command: status 0xF1, the four bytes in bytes 2 to 5.
inline constexpr uint8_t kStatusObservation = 0xF1;
inline constexpr std::size_t kObservationFirstByte = 2;
inline constexpr std::size_t kObservationBytes = 4;

// The sensor SRAM code version: answer 00 B0 5A A5 and the version in byte 4.
inline constexpr uint8_t kSramAnswerMark1 = 0x5A;
inline constexpr uint8_t kSramAnswerMark2 = 0xA5;
inline constexpr std::size_t kSramVersionByte = 4;

// Sensor registers: 00 C5 01 r (read, answered 00 B0 C2 r value) and 00 C5 00 r v (write).
inline constexpr uint8_t kSensorWrite = 0x00;
inline constexpr uint8_t kSensorRead = 0x01;
inline constexpr uint8_t kSensorAnswerEcho = 0xC2;
inline constexpr std::size_t kSensorOperationByte = 2;
inline constexpr std::size_t kSensorRegisterByte = 3;
inline constexpr std::size_t kSensorValueByte = 4;

// The system-parameter reset: C4 0A 06 prepares the controller, then the rows follow as EEPROM
// byte writes (DE lo hi value 00), the first after 3 s, then one every 30 ms.
inline constexpr uint8_t kResetPrepareArgument = 0x06;
inline constexpr protocol::Millis kResetPrepareWait{3000};
inline constexpr protocol::Millis kResetRowPeriod{30};

}  // namespace console
