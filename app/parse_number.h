// The parser of numbers typed into edit boxes: decimal, or hexadecimal after "0x".
#pragma once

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
