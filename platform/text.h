// UTF-16 texts as the program keeps them, and the conversions at the edges (file names, stderr).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// Plain ASCII into UTF-16, for literals of the protocol and the device paths.
std::u16string FromAscii(std::string_view text);

enum class HexLetters { Lower, Upper };
// The hexadecimal digits of `value` without "0x", at least `width` of them (leading zeros; a width
// of 1 gives none: "0" for zero).
std::u16string HexDigits(uint64_t value, std::size_t width = 1,
                         HexLetters letters = HexLetters::Lower);
std::string HexDigitsAscii(uint64_t value, std::size_t width = 1,
                           HexLetters letters = HexLetters::Lower);
// "0x" followed by lower-case hexadecimal digits without leading zeros ("0x0" for zero).
std::u16string HexText(uint32_t value);
std::u16string DecimalText(int64_t value);

// Length of a zero-terminated text held in a fixed buffer of `capacity` units.
std::size_t BoundedLength(const char16_t* text, std::size_t capacity);

}  // namespace platform
