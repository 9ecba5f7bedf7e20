#include <gtest/gtest.h>

#include "platform/text.h"

namespace platform {
namespace {

TEST(Text, Utf8RoundTripsChineseAndAstralText) {
    const std::u16string cases[] = {u"", u"Finished!", u"無法寫入 Sector No:", u"\U0001F5B1 mouse"};
    for (const auto& text : cases) EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(Text, BrokenUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(FromUtf8("a\xE7\x84"), u"a\uFFFD\uFFFD");
    EXPECT_EQ(FromUtf8("\xFF" "b"), u"\uFFFDb");
}

TEST(Text, HexTextIsLowerCaseWithoutLeadingZeros) {
    EXPECT_EQ(HexText(0), u"0x0");
    EXPECT_EQ(HexText(0x3301), u"0x3301");
    EXPECT_EQ(HexText(0x0A2B), u"0xa2b");
    EXPECT_EQ(HexText(0xFFFFFFFFu), u"0xffffffff");
}

TEST(Text, BoundedLengthStopsAtCapacity) {
    const char16_t full[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(BoundedLength(full, 3), 3u);
    EXPECT_EQ(BoundedLength(u"ab\0c", 4), 2u);
}

}  // namespace
}  // namespace platform
