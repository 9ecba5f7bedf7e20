// The parser of numbers typed into edit boxes: decimal, or hexadecimal after "0x".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct ParsedNumber {
    bool ok = false;
    int32_t value = 0;  // 0 whenever ok is false
};

// Reads the text up to its end or its first zero unit. Separators (a space, a comma) do not end
// the parse: they drop the number read so far, so the last number of the text is the result; the
// sign given last applies to it. Arithmetic wraps on 32 bits.
ParsedNumber ParseNumberText(std::u16string_view text);

// Why a box's text names no number of the box's range.
enum class NumberFault {
    None,
    NoNumber,       // ParseNumberText fails on it
    DroppedNumber,  // a separator or a sign dropped a number read before it
    OutOfRange,     // the number, taken whole (never wrapped), lies outside the range
    TooLong,        // the text has more characters than the box reads
};

// The numbers a box takes, both ends included.
struct NumberRange {
    int64_t lowest = 0;
    int64_t highest = 0;
};

struct CheckedNumber {
    NumberFault fault = NumberFault::NoNumber;
    int64_t value = 0;  // 0 unless fault is None

    bool ok() const { return fault == NumberFault::None; }
};

// The number of a box that reads the first `boxUnits` characters of its text, by the grammar of
// ParseNumberText, but refused instead of read as another number: a text longer than the box
// reads (its cut could be another number), one whose separators or signs dropped a number (two
// numbers, or a number followed by a separator, which ParseNumberText reads as 0), and a number
// outside the range, compared whole rather than wrapped. An empty text is 0.
CheckedNumber ParseBoxNumber(std::u16string_view text, std::size_t boxUnits, NumberRange range);
