// ParseNumberText over its grammar, and the box reading that refuses what it would wrap: one row
// per case.
#include "app_support/parse_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::u16string text;
    bool ok;
    int32_t value;
};

TEST(ParseNumberText, FollowsTheGrammarCaseByCase) {
    const Case cases[] = {
        {u"", true, 0},
        {u"0x1A", true, 26},
        {u"0X1a", true, 26},
        {u"1A", false, 0},     // letters need the hexadecimal prefix
        {u"x10", true, 10},    // an x at the start is ignored
        {u"10x5", true, 105},  // an x after a non-zero value is ignored
        {u"0x", true, 0},
        {u"00x10", true, 16},
        {u"12 34", true, 34},  // a separator drops the number read so far
        {u"12, 34", true, 34},
        {u"12,34", true, 34},
        {u"12  34", true, 34},
        {u",7", true, 7},
        {u" 5", true, 5},
        {u"-0x10", true, -16},
        {u"5-3", true, -3},  // the sign given last applies to the final value
        {u"-1 2", true, -2},
        {u"-+5", true, 5},
        {u"+0x7fffffff", true, 2147483647},
        {u"1.5", false, 0},
        {u"0xFFFFFFFF", true, -1},  // 32-bit wrap-around
        {u"0x80000000", true, INT32_MIN},
        {u"4294967296", true, 0},
        {u"99999999999", true, 1215752191},
        {u"12y", false, 0},   // above lower-case x
        {u"1\t2", false, 0},  // below the space
        {u"0xG", false, 0},
        {u"\u4E2D", false, 0},
        {std::u16string(u"12\0 34", 6), true, 12},  // the text ends at its terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const ParsedNumber parsed = ParseNumberText(c.text);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.value, c.value);
    }
}

struct BoxCase {
    std::u16string text;
    NumberFault fault;
    int64_t value;
};

// A box of 19 characters that takes 0 to 0xFFFF.
TEST(ParseBoxNumber, RefusesWhatParseNumberTextWouldWrapCutOrDrop) {
    constexpr std::size_t kUnits = 19;
    constexpr NumberRange kRange{0, 0xFFFF};
    const BoxCase cases[] = {
        {u"", NumberFault::None, 0},
        {u"0x1fff", NumberFault::None, 0x1FFF},
        {u"65535", NumberFault::None, 0xFFFF},
        {u"0xFFFF", NumberFault::None, 0xFFFF},
        {u" 12", NumberFault::None, 12},  // a leading separator drops nothing
        {u"x10", NumberFault::None, 10},
        {u"00x10", NumberFault::None, 16},
        {u"+7", NumberFault::None, 7},
        {u"-0", NumberFault::None, 0},
        {u"0x10000", NumberFault::OutOfRange, 0},
        {u"-1", NumberFault::OutOfRange, 0},
        {u"0x100000010", NumberFault::OutOfRange, 0},  // 0x10 once wrapped
        {u"4294967296", NumberFault::OutOfRange, 0},   // 0 once wrapped
        {u"18446744073709551617", NumberFault::TooLong, 0},
        {u"9999999999999999999", NumberFault::OutOfRange, 0},  // beyond 64 bits
        {u"0xFFFFFFFFFFFFFFFFF", NumberFault::OutOfRange, 0},
        {u"-0xFFFFFFFF", NumberFault::OutOfRange, 0},  // 1 once wrapped
        {u"0x1fff 0x30", NumberFault::DroppedNumber, 0},
        {u"12,34", NumberFault::DroppedNumber, 0},
        {u"12, 34", NumberFault::DroppedNumber, 0},
        {u"5-3", NumberFault::DroppedNumber, 0},
        {u"0x30 ", NumberFault::DroppedNumber, 0},  // 0 for ParseNumberText
        {u"0x30,", NumberFault::DroppedNumber, 0},
        {u"0x ", NumberFault::DroppedNumber, 0},
        {u"1A", NumberFault::NoNumber, 0},
        {u"0x1g", NumberFault::NoNumber, 0},
        {u"1\t2", NumberFault::NoNumber, 0},
        {u"0x000000000000000040", NumberFault::TooLong, 0},          // its first 19 would be 4
        {std::u16string(u"0x12\0 34", 8), NumberFault::None, 0x12},  // ends at its terminator
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const CheckedNumber checked = ParseBoxNumber(c.text, kUnits, kRange);
        EXPECT_EQ(checked.fault, c.fault);
        EXPECT_EQ(checked.value, c.value);
        EXPECT_EQ(checked.ok(), c.fault == NumberFault::None);
    }
}

// The range is compared with the number as typed, at both ends, negative ones included.
TEST(ParseBoxNumber, TakesTheRangeWithBothEnds) {
    constexpr NumberRange kRange{-1, 254};
    EXPECT_EQ(ParseBoxNumber(u"-1", 9, kRange).value, -1);
    EXPECT_EQ(ParseBoxNumber(u"-2", 9, kRange).fault, NumberFault::OutOfRange);
    EXPECT_EQ(ParseBoxNumber(u"0xfe", 9, kRange).value, 254);
    EXPECT_EQ(ParseBoxNumber(u"0xff", 9, kRange).fault, NumberFault::OutOfRange);
    EXPECT_EQ(ParseBoxNumber(u"0xff", 3, kRange).fault, NumberFault::TooLong);
    EXPECT_EQ(ParseBoxNumber(u"", 9, NumberRange{1, 2}).fault, NumberFault::OutOfRange);
}

}  // namespace
