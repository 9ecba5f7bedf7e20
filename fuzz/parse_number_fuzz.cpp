// The edit-box number parser on any text (the bytes taken as UTF-16 units): a failure always
// gives 0, and a separator and a digit after any accepted text give that digit. The box reading
// of the boxes' widths and ranges accepts only a number of its range, and then the very number
// the parser reads from a text the box reads whole; it refuses a text with a digit followed by
// a separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app_support/parse_number.h"
#include "significant_digits.h"

namespace {

struct Box {
    std::size_t units;
    NumberRange range;
};

// The widths and ranges of the boxes that refuse what does not fit: address, data and register
// boxes of 19 characters, erase-range and slot boxes of 9.
constexpr Box kBoxes[] = {
    {19, {0, 0xFFFF}}, {19, {0, 0xFF}}, {19, {0, 0xFE}}, {9, {0, 0xFFFF}}, {9, {0, 0xFF}},
};

std::size_t DecimalDigits(int64_t value) {
    std::size_t count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

void CheckBox(const std::u16string& text, const Box& box) {
    const std::u16string read = text.substr(0, text.find(u'\0'));
    const CheckedNumber checked = ParseBoxNumber(text, box.units, box.range);
    if (checked.ok() != (checked.fault == NumberFault::None))
        std::abort();
    if (!checked.ok()) {
        if (checked.value != 0)
            std::abort();
        if (checked.fault == NumberFault::TooLong && read.size() <= box.units)
            std::abort();
        if (checked.fault == NumberFault::NoNumber && ParseNumberText(read).ok)
            std::abort();
        return;
    }
    if (checked.value < box.range.lowest || checked.value > box.range.highest)
        std::abort();
    if (read.size() > box.units)
        std::abort();
    if (SignificantDigits(read) > DecimalDigits(box.range.highest))
        std::abort();
    const ParsedNumber parsed = ParseNumberText(text);
    if (!parsed.ok || parsed.value != checked.value)
        std::abort();
    // A separator after the number drops it: never read as 0 or as the number after it.
    const bool hasDigit = read.find_first_of(u"0123456789") != std::u16string::npos;
    if (hasDigit && read.size() + 2 <= box.units &&
        ParseBoxNumber(read + u" 7", box.units, box.range).fault != NumberFault::DroppedNumber)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const ParsedNumber parsed = ParseNumberText(text);
    if (!parsed.ok && parsed.value != 0)
        std::abort();
    // A separator discards the number read so far: a parsed text followed by " 7" gives 7, signed
    // by the last sign of the text.
    if (parsed.ok && text.find(u'\0') == std::u16string::npos) {
        const ParsedNumber last = ParseNumberText(text + u" 7");
        if (!last.ok || (last.value != 7 && last.value != -7))
            std::abort();
    }
    for (const Box& box : kBoxes) CheckBox(text, box);
    return 0;
}
