// The EEPROM byte commands as they cross the wire: byte positions, echo codes, fills, and the
// attempts, polls and waits of the byte commands.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "eeprom/eeprom_cache.h"
#include "protocol/protocol_constants.h"

namespace protocol {

// ---- Command (bytes 0 and 1: report id 0 and kCmdEepromRead or kCmdEepromWrite) ----
inline constexpr std::size_t kEepromAddressLowByte = 2;
inline constexpr std::size_t kEepromAddressHighByte = 3;
inline constexpr std::size_t kEepromValueByte = 4;  // the value of a write; 0x00 in a read
inline constexpr uint8_t kEepromReadFiller = 0x00;

// ---- Final answer: 00 B0 echo address-low address-high [value] ----
inline constexpr std::size_t kEepromEchoByte = 2;
inline constexpr std::size_t kEepromEchoLowByte = 3;
inline constexpr std::size_t kEepromEchoHighByte = 4;
inline constexpr std::size_t kEepromReadValueByte = 5;
inline constexpr uint8_t kEchoEepromRead = 0xC0;
inline constexpr uint8_t kEchoEepromWrite = 0xC1;
// Before each poll the report is filled with 0x00 and eight of these, so that a device that
// answers nothing new leaves the status "no answer yet".
inline constexpr uint8_t kEepromAnswerFill = 0xFF;

// ---- Addresses ----
// Bit 15 marks a write past the cache; the device decides what it means.
inline constexpr int kEepromDirectMark = 0x8000;
inline constexpr int kEepromAddressLimit = static_cast<int>(kEepromCacheEntries);
inline constexpr int kEepromAddressBits = 0xFFFF;  // what goes on the wire
inline constexpr int kByteMask = 0xFF;
inline constexpr int kBitsPerByte = 8;

// ---- Attempts, polls and waits ----
inline constexpr int kEepromAttempts = 10;           // sends of one byte command
inline constexpr int kEepromPolls = 10;              // answer reads after each send
inline constexpr int kCheckedReadTries = 10;         // pairs of reads of the checked read
inline constexpr Millis kEepromPollPause{10};        // after a poll that found no final answer
inline constexpr Millis kEepromReadRetryPause{120};  // between read attempts (not writes)

}  // namespace protocol
