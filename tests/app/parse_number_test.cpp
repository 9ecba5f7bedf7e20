// ParseNumberText over its grammar: one row per case.
#include "app/parse_number.h"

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

}  // namespace
