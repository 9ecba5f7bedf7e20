/*
 * Converts between the program's UTF-16 texts and UTF-8, and formats numbers as hexadecimal or
 * decimal text. FromUtf8 walks the bytes with DecodeOneUtf8, which checks each sequence against
 * the kUtf8Forms table, and passes each code point to AppendUtf16. ToUtf8 pairs surrogates itself
 * and passes code points to AppendUtf8. Ill-formed input in either direction becomes U+FFFD rather
 * than failing.
 */
#include "platform/text.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point in 1 to 4 bytes chosen by its size: U+00E9 gives 0xC0 | 0x03 = C3, then
// 0x80 | 0x29 = A9. The callers here pass nothing above U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A code point above U+FFFF becomes a surrogate pair built from its offset from 0x10000: U+1F600
// has offset 0xF600, so the high unit is 0xD800 + 0x3D = D83D and the low unit is 0xDC00 + 0x200 =
// DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Well-formed UTF-8 (Unicode, table 3-7): the lead byte gives the length and the range of the
// second byte; every later byte is 0x80..0xBF. The narrowed second-byte ranges rule out overlong
// forms (E0, F0), encoded surrogates (ED) and code points above U+10FFFF (F4).
struct Utf8Form {
    unsigned char lead_low;
    unsigned char lead_high;
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

constexpr unsigned char kContinuationLow = 0x80;
constexpr unsigned char kContinuationHigh = 0xBF;
constexpr unsigned char kContinuationBits = 0x3F;
constexpr int kContinuationShift = 6;

constexpr Utf8Form kUtf8Forms[] = {
    {0x00, 0x7F, 1, 0, 0},
    {0xC2, 0xDF, 2, kContinuationLow, kContinuationHigh},
    {0xE0, 0xE0, 3, 0xA0, kContinuationHigh},
    {0xE1, 0xEC, 3, kContinuationLow, kContinuationHigh},
    {0xED, 0xED, 3, kContinuationLow, 0x9F},
    {0xEE, 0xEF, 3, kContinuationLow, kContinuationHigh},
    {0xF0, 0xF0, 4, 0x90, kContinuationHigh},
    {0xF1, 0xF3, 4, kContinuationLow, kContinuationHigh},
    {0xF4, 0xF4, 4, kContinuationLow, 0x8F},
};

// Payload bits of the lead byte, by sequence length.
constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};

struct Utf8Step {
    char32_t code_point;
    std::size_t length;  // bytes used, at least 1
};

// Decodes the sequence at the start of `text` (not empty). An ill-formed sequence gives one
// U+FFFD for its maximal subpart: the longest start of a well-formed sequence, or the first
// byte alone when no well-formed sequence starts with it.
Utf8Step DecodeOneUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const Utf8Form* form = nullptr;
    // The lead ranges do not overlap, so at most one form matches. Bytes 0x80..0xC1 and 0xF5..0xFF
    // match none and become one U+FFFD each.
    for (const auto& candidate : kUtf8Forms) {
        if (lead >= candidate.lead_low && lead <= candidate.lead_high)
            form = &candidate;
    }
    if (form == nullptr)
        return {kReplacement, 1};
    char32_t cp = lead & kLeadBits[form->length];
    // A missing or out-of-range byte at position k ends the step with length k, so that byte is
    // read again as the start of the next sequence. E2 82 41 gives U+FFFD for E2 82, then 'A'. ED
    // A0 gives two U+FFFD, because A0 is above ED's second-byte limit and has no form of its own.
    for (std::size_t k = 1; k < form->length; ++k) {
        if (k >= text.size())
            return {kReplacement, k};
        const auto unit = static_cast<unsigned char>(text[k]);
        const unsigned char low = k == 1 ? form->second_low : kContinuationLow;
        const unsigned char high = k == 1 ? form->second_high : kContinuationHigh;
        if (unit < low || unit > high)
            return {kReplacement, k};
        cp = (cp << kContinuationShift) | (unit & kContinuationBits);
    }
    return {cp, form->length};
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A high surrogate is paired only with a low surrogate directly after it. An unpaired
        // surrogate of either kind becomes U+FFFD, and the unit after a lone high surrogate is
        // converted on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Each step consumes at least one byte and yields one code point, so the loop always ends.
        const Utf8Step step = DecodeOneUtf8(text.substr(i));
        AppendUtf16(out, step.code_point);
        i += step.length;
    }
    return out;
}

std::u16string FromAscii(std::string_view text) {
    // Each byte becomes one UTF-16 unit without any decoding, which gives the right text only for
    // ASCII.
    return {text.begin(), text.end()};
}

std::string HexDigitsAscii(uint64_t value, std::size_t width, HexLetters letters) {
    constexpr std::string_view kLower = "0123456789abcdef";
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    constexpr unsigned kNibbleBits = 4;
    constexpr uint64_t kNibbleMask = 0xF;
    const std::string_view digits = letters == HexLetters::Upper ? kUpper : kLower;
    std::string text;
    // The do-while emits at least one digit, so zero gives "0". Digits are prepended from the
    // lowest nibble, and a value with more digits than `width` is never cut: 0x1A with width 4
    // gives "001a", and with width 1 gives "1a".
    do {
        text.insert(text.begin(), digits[value & kNibbleMask]);
        value >>= kNibbleBits;
    } while (value != 0);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

std::u16string HexDigits(uint64_t value, std::size_t width, HexLetters letters) {
    return FromAscii(HexDigitsAscii(value, width, letters));
}

std::u16string HexText(uint32_t value) {
    return u"0x" + HexDigits(value);
}

std::u16string DecimalText(int64_t value) {
    return FromAscii(std::to_string(value));
}

std::size_t BoundedLength(const char16_t* text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return n;
}

}  // namespace platform
