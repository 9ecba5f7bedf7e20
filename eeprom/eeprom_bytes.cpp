// EEPROM byte access: the read and write byte commands with their polling, the checked read, the
// cached write, the signature check and the device selection of the EEPROM runs.
//
// A byte command is sent, then its answer is polled: the device answers 0xB1 while it is busy and
// leaves the report unfilled (status 0xFF) until it has an answer. The first other status is the
// final answer, and it either confirms the command (00 B0, the echo code, the address) or fails it
// at once. Only busy, silent and failed transfers are tried again.
#include "eeprom/eeprom_bytes.h"

#include <algorithm>

#include "eeprom/eeprom_constants.h"
#include "platform/text.h"

namespace eeprom {
namespace {

using namespace protocol;

uint8_t AddressLow(int address) {
    return static_cast<uint8_t>(address & kByteMask);
}

uint8_t AddressHigh(int address) {
    return static_cast<uint8_t>((address & kEepromAddressBits) >> kBitsPerByte);
}

bool IsFinalStatus(uint8_t status) {
    return status != kStatusBusy && status != kStatusNoAnswer;
}

// The cache entry of an address, or null outside 0 to 8191.
EepromCacheEntry* CacheEntry(EepromCacheTable& cache, int address) {
    if (address < 0 || address >= kEepromAddressLimit)
        return nullptr;
    return &cache[static_cast<std::size_t>(address)];
}

// A byte command: DE or DF, the address's low 16 bits, the value (0 for a read); its answer is
// polled up to 10 times, 10 ms after each poll without a final answer, and a failed poll ends the
// attempt.
Transaction EepromCommand(uint8_t code, uint8_t echo, int address, uint8_t parameter) {
    Transaction command;
    command.command = {kCommandReportId, code, AddressLow(address), AddressHigh(address),
                       parameter};
    command.placed = kEepromValueByte + 1;
    command.answerFill = kEepromAnswerFill;
    command.pacedReads = false;
    command.attempts = kEepromAttempts;
    command.readsPerAttempt = kEepromPolls;
    command.readPause = kEepromPollPause;
    command.judge = [echo, address](const CommandBytes& answer) {
        if (!IsFinalStatus(answer[kStatusByte]))
            return AnswerVerdict::NotYet;
        const bool confirmed = answer[kStatusByte] == kStatusDone &&
                               answer[kEepromEchoByte] == echo &&
                               answer[kEepromEchoLowByte] == AddressLow(address) &&
                               answer[kEepromEchoHighByte] == AddressHigh(address);
        return confirmed ? AnswerVerdict::Accept : AnswerVerdict::Refuse;
    };
    return command;
}

}  // namespace

int EepromBytes::ReadEepromByte(int address, int& value) {
    Transaction read = EepromCommand(kCmdEepromRead, kEchoEepromRead, address, kEepromReadFiller);
    read.attemptPause = kEepromReadRetryPause;
    const Answered answer = channel_.Transact(read);
    if (!answer)
        return 0;
    value = (*answer)[kEepromReadValueByte];
    return 1;
}

int EepromBytes::ReadEepromByteChecked(int address, int& value) {
    for (int attempt = 0; attempt < kCheckedReadTries; ++attempt) {
        if (!ReadEepromByte(address, value))
            continue;
        int again = 0;
        if (ReadEepromByte(address, again) && again == value)
            return 1;
    }
    return 0;
}

int EepromBytes::WriteEepromByte(int address, int value, FrameTail tail) {
    // A negative address would reach the device as some other address's low 16 bits.
    if (address < 0 || (address & ~kEepromDirectMark) >= kEepromAddressLimit)
        return 0;
    Transaction write = EepromCommand(kCmdEepromWrite, kEchoEepromWrite, address,
                                      static_cast<uint8_t>(value & kByteMask));
    write.attemptPause = Millis{0};
    write.clearTail = tail == FrameTail::Zeroed;
    return channel_.Transact(write) ? 1 : 0;
}

int EepromBytes::WriteCachedByte(int address, int value) {
    EepromCacheEntry* entry = CacheEntry(cache_, address);
    if (entry == nullptr)
        return 0;
    const bool trusted = EepromCacheCurrent();
    if (trusted && !CachedWriteNeeded(*entry, value))
        return 1;
    if (!WriteEepromByte(address, value))
        return 0;  // the entry stays as it was, so the byte is written again next time
    RememberValue(*entry, value);
    return 1;
}

void EepromBytes::RememberEepromByte(int address, int value) {
    EepromCacheCurrent();  // a device that left since takes nothing known before into the entry
    if (EepromCacheEntry* entry = CacheEntry(cache_, address))
        RememberValue(*entry, value);
}

void EepromBytes::ForgetEepromByte(int address) {
    if (address < 0)
        return;
    if (EepromCacheEntry* entry = CacheEntry(cache_, address & ~kEepromDirectMark))
        *entry = EepromCacheEntry{};
}

int EepromBytes::CheckSignature() {
    EepromCacheCurrent();  // so that a later look does not forget the check made now
    const EepromSignature signature = EepromSignatureOf(channel_.Chip());
    signature_ = {};
    signature_.checked = true;
    signature_.chipId = channel_.Chip();
    signature_.devicePath = std::u16string(channel_.DevicePathText());

    int first = 0;
    if (!ReadEepromByteChecked(signature.firstAddress, first))
        return 0;
    signature_.firstRead = first;
    if (first != signature.firstValue || !signature.checkable)
        return 0;
    int second = 0;
    if (!ReadEepromByteChecked(signature.secondAddress, second))
        return 0;
    signature_.secondRead = second;
    if (second != signature.secondValue)
        return 0;
    signature_.matched = true;
    return 1;
}

std::optional<EepromSignatureRecord> EepromBytes::CurrentSignatureCheck() {
    EepromCacheCurrent();
    if (!signature_.checked || signature_.chipId != channel_.Chip() ||
        signature_.devicePath != channel_.DevicePathText())
        return std::nullopt;
    return signature_;
}

bool EepromBytes::EepromSignatureConfirmed() {
    const std::optional<EepromSignatureRecord> check = CurrentSignatureCheck();
    return check && check->matched;
}

int EepromBytes::SelectEepromDevice(std::u16string_view path) {
    signature_ = {};
    if (!channel_.PointAt(path))
        return 0;
    return CheckSignature();
}

int EepromBytes::SelectEepromDevice(const char16_t* path) {
    if (path == nullptr)
        return SelectEepromDevice(std::u16string_view{});
    // A path without a terminator within the room of DevicePath is too long.
    return SelectEepromDevice(
        std::u16string_view(path, platform::BoundedLength(path, kDevicePathUnits)));
}

EepromBytes::EepromBytes(protocol::CIcTovik& channel)
    : channel_(channel), generation_(channel.DeviceGeneration()) {}

void EepromBytes::ForgetEepromCache() {
    cache_.fill(EepromCacheEntry{});
    signature_ = {};
}

bool EepromBytes::EepromCacheCurrent() {
    const uint64_t now = channel_.DeviceGeneration();
    if (now != generation_)
        ForgetEepromCache();
    generation_ = now;
    return channel_.WatchesDevices();
}

const EepromCacheTable& EepromBytes::Cache() {
    EepromCacheCurrent();
    return cache_;
}

}  // namespace eeprom
