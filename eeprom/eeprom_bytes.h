// EEPROM byte access on the controller's command channel: the byte commands, the checked read,
// the cached write, the signature check, and what is known of the device's EEPROM (the cache of
// the bytes read and written, the record of the last signature check).
//
// What is known belongs to one attachment of the device at the channel's device path: before
// every use it is forgotten when the channel's device generation moved on (a reset of the channel,
// a failed open, the device left or came back, another device path). Each operation returns 1 on
// success and 0 on failure, and shows nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "eeprom/eeprom_cache.h"
#include "protocol/ic_tovik.h"

namespace eeprom {

class EepromBytes {
  public:
    explicit EepromBytes(protocol::CIcTovik& channel);
    EepromBytes(const EepromBytes&) = delete;
    EepromBytes& operator=(const EepromBytes&) = delete;

    protocol::CIcTovik& Channel() { return channel_; }

    // Points the channel at `path` (protocol::CIcTovik::PointAt) and checks the EEPROM signature.
    // After a failed signature check the device path stays set.
    int SelectEepromDevice(std::u16string_view path);
    // The same for a zero-terminated path; null is a missing path.
    int SelectEepromDevice(const char16_t* path);
    // Reads the chip model's signature bytes with the checked read, the first before the second;
    // a model without a signature has its first byte read and fails. The record of the check
    // keeps the bytes read.
    int CheckSignature();
    // The record of the last signature check while the device path and chip model it was made on
    // are still the ones in use and the device has not left the bus since (EepromCacheCurrent);
    // nothing otherwise.
    std::optional<EepromSignatureRecord> CurrentSignatureCheck();
    // True when the last signature check matched, the device path and chip model it was made on
    // are still the ones in use, and the device has not left the bus since (EepromCacheCurrent).
    // The runs that write ask before their first write otherwise.
    bool EepromSignatureConfirmed();
    // Up to 10 attempts of DF lo hi 00, each polled up to 10 times 10 ms apart, 120 ms between
    // attempts. Only the low 16 bits of the address are sent. On success `value` is 0 to 255; a
    // wrong final answer fails at once; `value` is left as it was on failure.
    int ReadEepromByte(int address, int& value);
    // Two reads in a row that agree, up to 10 times.
    int ReadEepromByteChecked(int address, int& value);
    // Up to 10 attempts of DE lo hi value, polled as the read, with no pause between attempts.
    // Refused without a transfer when the address is negative or, with bit 15 cleared, 8192 or
    // more; bit 15 itself is sent. With FrameTail::Zeroed bytes 5 to 8 of the command go out as
    // 0 instead of what the report held.
    enum class FrameTail { Kept, Zeroed };
    int WriteEepromByte(int address, int value, FrameTail tail = FrameTail::Kept);
    // Writes the byte only when the cache does not know it to hold `value` (or ForceWrite is set)
    // and the cache can be trusted (EepromCacheCurrent); a confirmed write makes the entry known.
    // Addresses 0 to 8191.
    int WriteCachedByte(int address, int value);
    // A run read the byte at `address` (0 to 8191) as `value`: the entry becomes known.
    void RememberEepromByte(int address, int value);
    // A write went past the cache: the entry of the address with bit 15 cleared becomes empty.
    void ForgetEepromByte(int address);
    // The device may hold anything now: every entry becomes empty and the last signature check
    // no longer counts.
    void ForgetEepromCache();
    // Forgets what is known when the channel's device generation moved on since the last look.
    // True when the cache may be trusted to skip a write (the bus tells of arrivals and
    // removals).
    bool EepromCacheCurrent();
    // The cache after a look (EepromCacheCurrent).
    const EepromCacheTable& Cache();

  private:
    friend struct EepromBytesTestAccess;  // the tests' way to set an entry up

    protocol::CIcTovik& channel_;
    EepromCacheTable cache_{};
    EepromSignatureRecord signature_{};
    uint64_t generation_ = 0;
};

}  // namespace eeprom
