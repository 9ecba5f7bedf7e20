/*
 * Splits the text at white space, up to the DOS end mark, and reads each word as a hexadecimal
 * number. The three readers call ScanHexNumbers with the capacity of their target and then turn
 * the numbers into records or bytes. Each reader writes to its list or buffer only after the scan
 * returned Read and its own checks passed, so a refused text leaves the target as it was.
 */
#include "imagefiles/hex_text.h"

#include <algorithm>

#include "imagefiles/image_formats.h"

namespace imagefiles {
namespace {

constexpr uint32_t kHexBase = 16;
constexpr uint32_t kDigitTen = 10;
constexpr uint32_t kByteMask = 0xFF;
constexpr uint32_t kAddressMask = 0xFFFF;
constexpr std::size_t kValuesPerPair = 2;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The digit's value, or kHexBase for a character that is no hexadecimal digit.
uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a') + kDigitTen;
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A') + kDigitTen;
    return kHexBase;
}

// A word of the text as a number: an optional 0x or 0X, then at least one digit.
bool ParseWord(std::string_view word, uint32_t& value) {
    // The prefix is dropped only when something follows it, so a bare "0x" stays the word and
    // fails on the 'x'.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        word.remove_prefix(2);
    if (word.empty())
        return false;
    value = 0;
    for (const char c : word) {
        const uint32_t digit = HexDigit(c);
        if (digit == kHexBase)
            return false;
        // The value wraps in 32 bits: "0x123456789" gives 0x23456789.
        value = value * kHexBase + digit;
    }
    return true;
}

}  // namespace

HexNumbers ScanHexNumbers(std::string_view text, std::size_t maxCount) {
    text = TextBeforeEndMark(text);
    HexNumbers result;
    std::size_t position = 0;
    while (true) {
        while (position < text.size() && IsSpace(text[position])) ++position;
        if (position == text.size())
            return result;
        std::size_t end = position;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        uint32_t value = 0;
        // A bad word anywhere empties the result, so no partial list is ever returned.
        if (!ParseWord(text.substr(position, end - position), value)) {
            result.status = HexTextStatus::NotANumber;
            result.values.clear();
            return result;
        }
        // The limit is checked only after the next word has parsed. Exactly maxCount numbers
        // therefore pass, and a bad word after the limit gives NotANumber rather than TooMany.
        if (result.values.size() == maxCount) {
            result.status = HexTextStatus::TooMany;
            result.values.clear();
            return result;
        }
        result.values.push_back(value);
        position = end;
    }
}

HexTextStatus ReadSromText(std::string_view text, uint16_t start, RecordList& list) {
    const HexNumbers numbers = ScanHexNumbers(text, kMaxRecords);
    if (numbers.status != HexTextStatus::Read)
        return numbers.status;
    for (std::size_t i = 0; i < numbers.values.size(); ++i) {
        // The address is start plus the index, masked to 16 bits: with start 0x1400, 8192 values
        // end at 0x33FF.
        const auto address = static_cast<uint16_t>((start + i) & kAddressMask);
        list.Records[i] =
            SEepromRecord::At(address, static_cast<uint8_t>(numbers.values[i] & kByteMask));
    }
    list.Count = static_cast<int>(numbers.values.size());
    return HexTextStatus::Read;
}

HexTextStatus ReadEepromText(std::string_view text, RecordList& list) {
    // One number more than the pairs the list holds: 8192 full pairs and a lone address are told
    // as a dangling address, anything longer as too many.
    const HexNumbers numbers = ScanHexNumbers(text, kMaxRecords * kValuesPerPair + 1);
    if (numbers.status != HexTextStatus::Read)
        return numbers.status;
    const std::size_t pairs = numbers.values.size() / kValuesPerPair;
    if (pairs > kMaxRecords)
        return HexTextStatus::TooMany;
    if (numbers.values.size() % kValuesPerPair != 0)
        return HexTextStatus::DanglingAddress;
    for (std::size_t i = 0; i < pairs; ++i) {
        const uint32_t address = numbers.values[kValuesPerPair * i];
        const uint32_t value = numbers.values[kValuesPerPair * i + 1];
        list.Records[i] = SEepromRecord::At(static_cast<uint16_t>(address & kAddressMask),
                                            static_cast<uint8_t>(value & kByteMask));
    }
    list.Count = static_cast<int>(pairs);
    return HexTextStatus::Read;
}

HexTextStatus ReadHexBytes(std::string_view text, std::span<uint8_t> buffer, std::size_t& count) {
    const HexNumbers numbers = ScanHexNumbers(text, buffer.size());
    if (numbers.status != HexTextStatus::Read)
        return numbers.status;
    // Only the low 8 bits of each number are kept, so 0x1FF stores 0xFF. The scan limit is the
    // buffer size, so the copy always fits.
    std::transform(numbers.values.begin(), numbers.values.end(), buffer.begin(),
                   [](uint32_t value) { return static_cast<uint8_t>(value & kByteMask); });
    count = numbers.values.size();
    return HexTextStatus::Read;
}

}  // namespace imagefiles
