/*
 * Pins the text and byte helpers with literal inputs and exact expected outputs. It covers
 * UTF-16/UTF-8 conversion both ways, how ill-formed UTF-8 is replaced, hex formatting with and
 * without padding, byte extraction from integers, and the length of a fixed-capacity UTF-16
 * buffer. Each table case carries its own value or name into the failure message, so a change in
 * policy points at the exact input that broke.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/bytes.h"

namespace platform {
namespace {

// Converting to UTF-8 and back must be lossless. The cases cover the empty string, non-ASCII BMP
// text, and a character that needs a UTF-16 surrogate pair.
TEST(Text, Utf8RoundTripsChineseAndAstralText) {
    const std::u16string cases[] = {u"", u"Finished!", u"無法寫入 Sector No:", u"\U0001F5B1 mouse"};
    for (const auto& text : cases) EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

// Two inputs each become exactly one U+FFFD: a sequence truncated at end of input, and a byte that
// can never start a sequence. The ASCII byte after the bad one is kept, not swallowed.
TEST(Text, BrokenUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(FromUtf8("a\xE7\x84"), u"a\uFFFD");
    EXPECT_EQ(FromUtf8("\xFF"
                       "b"),
              u"\uFFFDb");
}

// Ill-formed UTF-8 gives one U+FFFD per maximal subpart (the longest start of a well-formed
// sequence, else one byte), never a lone surrogate, an overlong form or a code point past U+10FFFF.
TEST(Text, IllFormedUtf8GivesOneReplacementPerMaximalSubpart) {
    // bytes is a string_view so that an embedded NUL counts as data, not as the end of input. The
    // NUL case relies on this by giving an explicit length of 3.
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"overlong NUL does not cut the name",
         "ab\xC0\x80"
         "cd",
         u"ab\uFFFD\uFFFDcd"},
        {"overlong slash, two bytes", "\xC1\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded low surrogate",
         "\xED\xBF\xBF"
         "x",
         u"\uFFFD\uFFFD\uFFFDx"},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB6\xB1",
         u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated three-byte sequence is one subpart",
         "\xE7\x84"
         "z",
         u"\uFFFDz"},
        {"truncated four-byte sequence is one subpart", "\xF0\x9F\x96", u"\uFFFD"},
        {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"sequence cut by ASCII",
         "\xE7"
         "a",
         u"\uFFFDa"},
        {"Unicode's own example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"largest code points stay", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xED\x9F\xBF",
         u"\uFFFD\U0010FFFF\uD7FF"},
        {"smallest non-overlong forms stay", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
         u"\u0080\u0800\U00010000"},
        {"NUL itself stays", std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ does not abort, so every case runs. The case name in the failure message tells
        // which byte pattern broke.
        EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.name;
    }
}

// HexText adds the 0x prefix and uses lower-case digits with no zero padding. So 0x0A2B gives
// 0xa2b and zero still gives one digit. The last case checks a full 32-bit value.
TEST(Text, HexTextIsLowerCaseWithoutLeadingZeros) {
    EXPECT_EQ(HexText(0), u"0x0");
    EXPECT_EQ(HexText(0x3301), u"0x3301");
    EXPECT_EQ(HexText(0x0A2B), u"0xa2b");
    EXPECT_EQ(HexText(0xFFFFFFFFu), u"0xffffffff");
}

TEST(Text, HexDigitsPadToTheirWidthInEitherCase) {
    // width is a minimum digit count. Shorter values are left-padded with zeros, so 0x1FFF at
    // width 5 gives 01fff.
    struct HexCase {
        uint64_t value;
        std::size_t width;
        HexLetters letters;
        std::string_view digits;
    };
    const HexCase cases[] = {
        {0, 1, HexLetters::Lower, "0"},
        {0, 0, HexLetters::Lower, "0"},  // a digit always
        {0x1F, 1, HexLetters::Lower, "1f"},
        {0x1F, 2, HexLetters::Upper, "1F"},
        {0x0A, 2, HexLetters::Upper, "0A"},
        {0x1FFF, 5, HexLetters::Lower, "01fff"},
        {0x123456789ABCDEF0ull, 16, HexLetters::Upper, "123456789ABCDEF0"},
        {0xFFFFFFFFFFFFFFFFull, 1, HexLetters::Lower, "ffffffffffffffff"},
        {0x3301, 2, HexLetters::Lower, "3301"},  // wider than asked: never cut
    };
    for (const HexCase& c : cases) {
        EXPECT_EQ(HexDigitsAscii(c.value, c.width, c.letters), c.digits) << c.value;
        // HexDigits must equal the ASCII result widened through FromAscii, so both functions
        // follow one digit rule.
        EXPECT_EQ(HexDigits(c.value, c.width, c.letters), FromAscii(c.digits)) << c.value;
    }
}

// static_assert proves these functions work in constant expressions. LowByte keeps the low eight
// bits, so -256 gives 0 and 0x1FF gives 0xFF.
TEST(Bytes, LowAndHighBytes) {
    static_assert(LowByte(0x1234) == 0x34);
    static_assert(LowByte(-1) == 0xFF);  // a negative number's two's complement
    static_assert(LowByte(0x1FF) == 0xFF);
    static_assert(HighByte(0x1234) == 0x12);
    EXPECT_EQ(LowByte(-256), 0x00);
}

// BoundedLength counts up to the first NUL but never past the capacity given. An unterminated
// 3-unit array therefore reports 3, and a NUL at index 2 reports 2.
TEST(Text, BoundedLengthStopsAtCapacity) {
    const char16_t full[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(BoundedLength(full, 3), 3u);
    EXPECT_EQ(BoundedLength(u"ab\0c", 4), 2u);
}

}  // namespace
}  // namespace platform
