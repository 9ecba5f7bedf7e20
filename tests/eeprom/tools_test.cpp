// The pieces of the EEPROM tools that need no window: the mismatch report of the verify, the
// signature question, the identity strings and the identity area.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eeprom_tools/eeprom_runs.h"
#include "eeprom_tools/signature_question.h"
#include "eeprom_tools/usb_identity.h"

namespace {

// The report holds a heading line, a column line, then one line per mismatch in the order given.
struct ReportCase {
    const char* name;
    std::vector<eeprom::Mismatch> mismatches;
    std::u16string report;
};

class MismatchReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(MismatchReports, ListEveryAddressWithBothValues) {
    EXPECT_EQ(eeprom::EepromRuns::MismatchReport(GetParam().mismatches), GetParam().report);
}

// The heading for three mismatches, followed by the column line for address, file value and read
// value.
constexpr std::u16string_view kHeading3 =
    u"-------------------[ Error Count=3 ]-------------------\n位址     檔案   讀出\n";

// Addresses are printed in at least three hex digits and widen to four for 0x1fff and 0x8010, and
// each value takes two. A failed read (nullopt) prints as --. The mismatches are not sorted, as
// the 0x000 line coming last shows.
INSTANTIATE_TEST_SUITE_P(
    Reports, MismatchReports,
    ::testing::Values(
        ReportCase{"ThreeDigitsAtLeastAndTwoPerByte",
                   {{5, 0x00, 0x01}, {0x1F, 0xAB, 0x0C}, {0x123, 0xFF, 0x00}},
                   std::u16string(kHeading3) +
                       u"0x005    0x00   0x01\n0x01f    0xab   0x0c\n0x123    0xff   0x00\n"},
        ReportCase{"AFailedReadAndTheWidestAddresses",
                   {{0x1fff, 0x10, std::nullopt}, {0x8010, 0x20, 0x21}, {0x0, 0x7F, 0x80}},
                   std::u16string(kHeading3) +
                       u"0x1fff   0x10   --\n0x8010   0x20   0x21\n0x000    0x7f   0x80\n"},
        ReportCase{"NoneStillHasItsHeading",
                   {},
                   u"-------------------[ Error Count=0 ]-------------------\n"
                   u"位址     檔案   讀出\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A report of every address of the EEPROM is never cut: the last address is its last line.
TEST(MismatchReportsLong, HoldEveryAddressToTheLast) {
    // One mismatch for each of the 8192 addresses. The file value is the address's low byte and
    // the read value is always missing.
    std::vector<eeprom::Mismatch> mismatches;
    for (int address = 0; address < 8192; ++address) {
        mismatches.push_back({address, address & 0xFF, std::nullopt});
    }
    const std::u16string report = eeprom::EepromRuns::MismatchReport(mismatches);
    // 8192 mismatch lines plus the heading and the column line.
    EXPECT_EQ(std::count(report.begin(), report.end(), u'\n'), 8192 + 2);
    // Address 0x1fff has the file value 0x1fff & 0xFF = 0xff.
    EXPECT_TRUE(report.ends_with(u"0x1fff   0xff   --\n"));
}

// The model, the two signature bytes as read (or kNotRead), and the exact question expected.
struct QuestionCase {
    const char* name;
    uint16_t chipId;
    int32_t firstRead;
    int32_t secondRead;
    std::u16string question;
};

class SignatureQuestions : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(SignatureQuestions, NameWhatWasReadAndWhatTheChipExpects) {
    const QuestionCase& c = GetParam();
    EXPECT_EQ(eeprom::SignatureQuestion(c.chipId, c.firstRead, c.secondRead), c.question);
}

constexpr int32_t kNotRead = eeprom::kSignatureByteNotRead;

// Signed models name both addresses, the bytes read in two uppercase hex digits, and the expected
// pair. A model with no signature, known (0x2600) or unknown (0x1234), gets the other question,
// whatever bytes were read.
INSTANTIATE_TEST_SUITE_P(
    Questions, SignatureQuestions,
    ::testing::Values(
        QuestionCase{"BytesBelow0x10HaveTwoDigits", 0x3301, 0x0A, 0x00,
                     u"EEPROM 簽章不符: 位址 238/239 的值為 0A 00, 應為 6D 29.\n\n仍要寫入嗎?"},
        QuestionCase{"BytesNotReadShowAsQuestionMarks", 0x2201, 0x46, kNotRead,
                     u"EEPROM 簽章不符: 位址 4030/4031 的值為 46 ??, 應為 46 22.\n\n仍要寫入嗎?"},
        QuestionCase{"NothingRead", 0x2801, kNotRead, kNotRead,
                     u"EEPROM 簽章不符: 位址 4030/4031 的值為 ?? ??, 應為 46 28.\n\n仍要寫入嗎?"},
        QuestionCase{"NoSignature", 0x2600, 0x46, kNotRead,
                     u"晶片 0x2600 沒有可檢查的 EEPROM 簽章.\n\n仍要寫入嗎?"},
        QuestionCase{"UnknownChip", 0x1234, kNotRead, kNotRead,
                     u"晶片 0x1234 沒有可檢查的 EEPROM 簽章.\n\n仍要寫入嗎?"}),
    [](const auto& info) { return std::string(info.param.name); });

// The buffer is filled with 0x55 first, so the zeros at 3 and at 127 show the whole tail past the
// text is cleared. U+00E9 is stored as the single byte 0xE9.
TEST(ToByteString, PutsTheLengthThenOneByteACharacter) {
    eeprom::ByteString buffer;
    buffer.fill(0x55);
    ASSERT_TRUE(eeprom::ToByteString(u"A\u00e9", buffer));
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 0x41);
    EXPECT_EQ(buffer[2], 0xE9);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[127], 0);
}

// Text of up to 47 characters fits and 48 does not. Each character must be below U+00FF and not
// NUL, and the empty text is allowed. On refusal the buffer is left all zero, not partly written.
TEST(ToByteString, RefusesWhatOneByteACharacterCannotHold) {
    struct Case {
        std::u16string text;
        bool ok;
    };
    const Case cases[] = {
        {std::u16string(47, u'x'), true},
        {std::u16string(48, u'x'), false},
        {u"\u00fe", true},
        {u"\u00ff", false},  // the filler byte, which the writing skips
        {u"\u0100", false},
        {std::u16string(u"a\0b", 3), false},
        {u"\u2122", false},
        {u"", true},
    };
    for (const auto& c : cases) {
        eeprom::ByteString buffer;
        buffer.fill(0x55);
        EXPECT_EQ(eeprom::ToByteString(c.text, buffer), c.ok) << c.text.size();
        if (!c.ok) {
            EXPECT_EQ(buffer, eeprom::ByteString{});
        }
    }
}

// Model 0x2300 stores the second id first and 0x2600 the first id first, each little-endian. The
// maker block starts at 4 with its length, the product block at 52 holds the product length plus
// one, and 255 fills after each text. Empty texts give 0 in both length bytes.
TEST(UsbInfoTable, OrdersTheIdsByChipAndCountsTheProductBlock) {
    eeprom::ByteString maker;
    eeprom::ByteString product;
    ASSERT_TRUE(eeprom::ToByteString(u"AB", maker));
    ASSERT_TRUE(eeprom::ToByteString(u"XYZ", product));
    const auto old = eeprom::MakeUsbInfoTable(0x2300, 0x1234, 0x5678, maker, product);
    const auto late = eeprom::MakeUsbInfoTable(0x2600, 0x1234, 0x5678, maker, product);
    EXPECT_EQ((std::vector<int>(old.begin(), old.begin() + 7)),
              (std::vector<int>{0x78, 0x56, 0x34, 0x12, 2, 0x41, 0x42}));
    EXPECT_EQ((std::vector<int>(late.begin(), late.begin() + 4)),
              (std::vector<int>{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ((std::vector<int>(old.begin() + 52, old.begin() + 57)),
              (std::vector<int>{4, 3, 0x58, 0x59, 0x5A}));
    EXPECT_EQ(old[7], 255);
    EXPECT_EQ(old[57], 255);

    eeprom::ByteString empty;
    ASSERT_TRUE(eeprom::ToByteString(u"", empty));
    const auto blank = eeprom::MakeUsbInfoTable(0x3301, 0, 0, empty, empty);
    EXPECT_EQ(blank[4], 0);
    EXPECT_EQ(blank[52], 0);
    EXPECT_EQ(blank[53], 255);
}

}  // namespace
