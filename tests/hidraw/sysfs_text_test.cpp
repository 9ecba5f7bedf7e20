// The sysfs attribute and uevent readers on the bytes a file gives.
#include <gtest/gtest.h>

#include <string>

#include "platform/hidraw/sysfs_scan.h"

namespace platform::hidraw {
namespace {

using namespace std::string_literals;

// AttributeText trims newlines, blanks and zero bytes from the end only, so the leading blank of "
// 2" stays. The s suffix makes the literal a std::string, so the two embedded zeros reach the
// reader instead of ending the text.
TEST(SysfsText, AttributeTextDropsTrailingLineEndsBlanksAndZeros) {
    EXPECT_EQ(AttributeText("046d\n"), "046d");
    EXPECT_EQ(AttributeText("Ostrel Mouse \n\0\0"s), "Ostrel Mouse");
    EXPECT_EQ(AttributeText(" 2"), " 2");
    EXPECT_EQ(AttributeText("\n \n"), "");
    // 5000 bytes in give 4096 out: the text is cut to the size of one read.
    EXPECT_EQ(AttributeText(std::string(5000, 'a')).size(), 4096u);  // the bytes a read gives
}

TEST(SysfsText, IdAttributesInTheirBase) {
    struct Case {
        const char* text;
        int base;
        std::optional<uint16_t> value;
    };
    // Each text must be a whole number in the given base that fits in 16 bits. "10000" in base 16
    // is 0x10000 (65536), one past 0xFFFF, so it gives nothing, as do the empty text, the trailing
    // x and the minus sign.
    const Case cases[] = {
        {"046d", 16, 0x046D}, {"3300", 16, 0x3300}, {" 2", 10, 2},   {"ffff", 16, 0xFFFF},
        {"10000", 16, {}},    {"", 16, {}},         {"12x", 10, {}}, {"-1", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIdAttribute(c.text, c.base), c.value);
    }
}

TEST(SysfsText, UeventLinesAndTheHidId) {
    // Of the six lines, the one without '=' is dropped and the second HID_ID is ignored, which
    // leaves four keys. Each value runs from the first '=' to the line end, so HID_NAME keeps
    // "a=b".
    const auto values = ParseUevent(
        "DRIVER=hid-generic\nHID_ID=0005:0000046D:0000B016\nno equals sign\nHID_UNIQ=\n"
        "HID_NAME=a=b\nHID_ID=0003:1:2");
    EXPECT_EQ(values.size(), 4u);
    EXPECT_EQ(values.at("HID_NAME"), "a=b");
    EXPECT_EQ(values.at("HID_UNIQ"), "");
    ASSERT_EQ(values.at("HID_ID"), "0005:0000046D:0000B016");  // the first of a repeated key
    const auto id = ParseHidIdValue(values.at("HID_ID"));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->bus, 0x0005);
    EXPECT_EQ(id->vendorId, 0x046D);
    EXPECT_EQ(id->productId, 0xB016);
    EXPECT_FALSE(ParseHidIdValue("0003:0000046D").has_value());
    // The vendor field 0x0001046D does not fit in 16 bits, so the whole id is refused.
    EXPECT_FALSE(ParseHidIdValue("0003:0001046D:0000B016").has_value());
}

}  // namespace
}  // namespace platform::hidraw
