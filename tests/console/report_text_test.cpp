// The report text of box 1023 and the texts the feature report console shows.
#include "console_formats/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::AnswerBytesText;
using console::ParseReportText;
using console::ReportDumpText;

// One grammar case: the text, the number of cells handed to the parser, and the values expected in
// them.
struct TextCase {
    const char* name;
    std::u16string text;
    std::size_t capacity;
    std::vector<int> values;  // empty: the parse gives 0
};

class ReportTextGrammar : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReportTextGrammar, GivesTheValues) {
    const TextCase& c = GetParam();
    // Guard cells on both sides: nothing is written outside the capacity.
    std::vector<int> cells(c.capacity + 2, -7);
    // The span starts one cell past the front guard and covers exactly `capacity` cells, so a
    // write past either end changes a guard.
    const std::span<int> values(cells.data() + 1, c.capacity);
    // The return value is the number of values stored. It is 0 for an empty text and for any text
    // the grammar refuses.
    const int count = ParseReportText(values, c.text);
    ASSERT_EQ(count, static_cast<int>(c.values.size()));
    // Only the first `count` cells are compared. Cells past the count may hold anything inside the
    // span.
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]) << i;
    EXPECT_EQ(cells.front(), -7);
    EXPECT_EQ(cells.back(), -7);
}

// Numbers are decimal or 0x/0X hex in either case, separated by spaces, commas or line breaks. A
// comma at the start, after a comma or after a line break stores a 0, while a comma after a space
// does not. A trailing LF stores one more 0, but CR LF counts once. A value above a byte gives its
// low byte and then the next byte: 0x1234 gives 0x34, 0x12 and 300 gives 0x2C, 0x01. Higher bits
// are dropped. Tab, minus, a letter in a decimal, an x not after a lone 0, or a NUL rejects the
// whole text. Parsing stops at capacity, so faults beyond it are never read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTextGrammar,
    ::testing::Values(TextCase{"Empty", u"", 8, {}},
                      TextCase{"CommaList", u"1, 2, 3", 8, {1, 2, 3}},
                      TextCase{"HexAndDecimal", u"0x10 0x20 255", 8, {0x10, 0x20, 255}},
                      TextCase{"UpperHex", u"0XaB 0xFf", 8, {0xAB, 0xFF}},
                      TextCase{"TwoCommasStoreAZero", u"12,,5", 8, {12, 0, 5}},
                      TextCase{"SpaceThenCommaStoresNothingMore", u"12 ,5", 8, {12, 5}},
                      TextCase{"LeadingCommaStoresZero", u",7", 8, {0, 7}},
                      TextCase{"CommaAfterLineBreakStoresZero", u"1\n,2", 8, {1, 0, 2}},
                      TextCase{"TrailingLineBreakStoresOneMoreZero", u"1 2\n", 8, {1, 2, 0}},
                      TextCase{"CrLfLinesOnlyStoreOnce", u"1\r\n2\r\n3", 8, {1, 2, 3}},
                      TextCase{"TrailingSpaceAndComma", u"4 5 ", 8, {4, 5}},
                      TextCase{"TrailingComma", u"4,5,", 8, {4, 5}},
                      TextCase{"RepeatedSpaces", u"4    5", 8, {4, 5}},
                      TextCase{"WordGivesTwoBytes", u"0x1234", 8, {0x34, 0x12}},
                      TextCase{"DecimalAbove255", u"300", 8, {0x2C, 0x01}},
                      TextCase{"HigherBitsLost", u"0x123456", 8, {0x56, 0x34}},
                      TextCase{"BareZeroX", u"0x", 8, {0}}, TextCase{"Tab", u"1\t2", 8, {}},
                      TextCase{"MinusSign", u"-1", 8, {}},
                      TextCase{"HexLetterInDecimal", u"12a", 8, {}},
                      TextCase{"XAfterNonZero", u"1x2", 8, {}}, TextCase{"XFirst", u"x12", 8, {}},
                      TextCase{"OtherLetter", u"0x1g", 8, {}},
                      TextCase{"ZeroCharacter", std::u16string(u"1 \0 2", 5), 8, {}},
                      TextCase{"StopsAtCapacity", u"1 2 3 4 5", 3, {1, 2, 3}},
                      TextCase{"SecondByteBeyondCapacityDropped", u"1 0x1234", 2, {1, 0x34}},
                      TextCase{"FinalNumberBeyondCapacityDropped", u"1 2 3", 2, {1, 2}},
                      TextCase{"FaultBeyondCapacityNotRead", u"1 2 -", 2, {1, 2}},
                      TextCase{"ZeroCapacity", u"1 2", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The title shows the id in lowercase hex without padding. Each value is "0x" plus two lowercase
// digits, eight to a line, with the line's offset as four hex digits in front. Every value but the
// last is followed by ", ". A full line ends in a line break even when it holds the last value,
// while a partial last line has none.
TEST(ReportDump, EightValuesToALineWithTheTitleAndEachLinesOffset) {
    std::vector<uint8_t> bytes = {0xB0, 0x04, 0x00, 0x0F, 0x10, 0xFF, 0x07, 0x08, 0x09, 0xAB};
    EXPECT_EQ(ReportDumpText(4, bytes),
              u"-------------------[Id:0x4]-------------------\n"
              u"0000: 0xb0, 0x04, 0x00, 0x0f, 0x10, 0xff, 0x07, 0x08, \n"
              u"0008: 0x09, 0xab");
    EXPECT_EQ(ReportDumpText(0x0B, std::vector<uint8_t>(8, 1)),
              u"-------------------[Id:0xb]-------------------\n"
              u"0000: 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01\n");
}

// 2052 values give 256 full lines and one line of 4. The newlines are the title's plus 2052 / 8 =
// 256 (integer division), since the partial last line has none. Offsets print in hex, so the last
// line's 2048 shows as 0800.
TEST(ReportDump, AWholeMacroReportHasTwoThousandFiftyTwoValues) {
    std::vector<uint8_t> bytes(2052, 0x5A);
    const std::u16string text = ReportDumpText(0x0A, bytes);
    std::size_t values = 0;
    for (std::size_t at = text.find(u"0x5a"); at != std::u16string::npos;
         at = text.find(u"0x5a", at + 1)) {
        ++values;
    }
    EXPECT_EQ(values, 2052u);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 1 + 2052 / 8);
    // The last line starts at offset 2048.
    EXPECT_NE(text.find(u"\n0800: 0x5a, 0x5a, 0x5a, 0x5a"), std::u16string::npos);
}

// Byte 0 of the answer is skipped and bytes 1 to 8 are shown as unpadded lowercase hex: 0x07
// prints as "0x7" and 0x00 as "0x0".
TEST(AnswerBytes, BytesOneToEightWithoutLeadingZeros) {
    const std::vector<uint8_t> answer = {0x00, 0xB0, 0x5A, 0xA5, 0x07, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(AnswerBytesText(answer), u"0xb0, 0x5a, 0xa5, 0x7, 0x0, 0x0, 0x0, 0x0");
}

}  // namespace
