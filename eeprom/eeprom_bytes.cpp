// EEPROM byte access of the protocol object: the read and write byte commands with their polling,
// the checked read, the cached write, the signature check and the device selection of the EEPROM
// runs.
//
// A byte command is sent, then its answer is polled: the device answers 0xB1 while it is busy and
// leaves the report unfilled (status 0xFF) until it has an answer. The first other status is the
// final answer, and it either confirms the command (00 B0, the echo code, the address) or fails it
// at once. Only busy, silent and failed transfers are tried again.
#include <algorithm>

#include "eeprom/eeprom_constants.h"
#include "platform/text.h"
#include "protocol/ic_tovik.h"

namespace protocol {
namespace {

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

int CIcTovik::ReadEepromByte(int address, int& value) {
    Transaction read = EepromCommand(kCmdEepromRead, kEchoEepromRead, address, kEepromReadFiller);
    read.attemptPause = kEepromReadRetryPause;
    const Answered answer = Transact(read);
    if (!answer)
        return 0;
    value = (*answer)[kEepromReadValueByte];
    return 1;
}

int CIcTovik::ReadEepromByteChecked(int address, int& value) {
    for (int attempt = 0; attempt < kCheckedReadTries; ++attempt) {
        if (!ReadEepromByte(address, value))
            continue;
        int again = 0;
        if (ReadEepromByte(address, again) && again == value)
            return 1;
    }
    return 0;
}

int CIcTovik::WriteEepromByte(int address, int value, FrameTail tail) {
    // A negative address would reach the device as some other address's low 16 bits.
    if (address < 0 || (address & ~kEepromDirectMark) >= kEepromAddressLimit)
        return 0;
    Transaction write = EepromCommand(kCmdEepromWrite, kEchoEepromWrite, address,
                                      static_cast<uint8_t>(value & kByteMask));
    write.attemptPause = Millis{0};
    write.clearTail = tail == FrameTail::Zeroed;
    return Transact(write) ? 1 : 0;
}

int CIcTovik::WriteCachedByte(int address, int value) {
    EepromCacheEntry* entry = CacheEntry(EepromCache, address);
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

void CIcTovik::RememberEepromByte(int address, int value) {
    EepromCacheCurrent();  // a device that left since takes nothing known before into the entry
    if (EepromCacheEntry* entry = CacheEntry(EepromCache, address))
        RememberValue(*entry, value);
}

void CIcTovik::ForgetEepromByte(int address) {
    if (address < 0)
        return;
    if (EepromCacheEntry* entry = CacheEntry(EepromCache, address & ~kEepromDirectMark))
        *entry = EepromCacheEntry{};
}

int CIcTovik::CheckSignature() {
    EepromCacheCurrent();  // so that a later look does not forget the check made now
    const EepromSignature signature = EepromSignatureOf(Chip());
    eepromSignature_ = {};
    eepromSignature_.checked = true;
    eepromSignature_.chipId = ChipId;
    eepromSignature_.devicePath = DevicePath;

    int first = 0;
    if (!ReadEepromByteChecked(signature.firstAddress, first))
        return 0;
    eepromSignature_.firstRead = first;
    if (first != signature.firstValue || !signature.checkable)
        return 0;
    int second = 0;
    if (!ReadEepromByteChecked(signature.secondAddress, second))
        return 0;
    eepromSignature_.secondRead = second;
    if (second != signature.secondValue)
        return 0;
    eepromSignature_.matched = true;
    return 1;
}

std::optional<EepromSignatureRecord> CIcTovik::CurrentSignatureCheck() {
    EepromCacheCurrent();
    if (!eepromSignature_.checked || eepromSignature_.chipId != ChipId ||
        eepromSignature_.devicePath != DevicePath)
        return std::nullopt;
    return eepromSignature_;
}

bool CIcTovik::EepromSignatureConfirmed() {
    const std::optional<EepromSignatureRecord> check = CurrentSignatureCheck();
    return check && check->matched;
}

int CIcTovik::SelectEepromDevice(std::u16string_view path) {
    eepromSignature_ = {};
    if (path.empty() || path.size() >= DevicePath.size() || !SetDevicePath(path)) {
        LastError = kErrorNoPathGiven;
        ClearDevicePath();
        return 0;
    }
    if (!OpenDevicePath()) {  // sets LastError -4; the handle closes at once
        ClearDevicePath();
        return 0;
    }
    return CheckSignature();
}

int CIcTovik::SelectEepromDevice(const char16_t* path) {
    if (path == nullptr)
        return SelectEepromDevice(std::u16string_view{});
    // A path without a terminator within the room of DevicePath is too long.
    return SelectEepromDevice(
        std::u16string_view(path, platform::BoundedLength(path, kDevicePathUnits)));
}

}  // namespace protocol
