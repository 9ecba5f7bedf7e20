// The hexadecimal text readers, the exported texts and the names of the conversions, on strings:
// what each reads and refuses, and the exact texts each writes for small inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagefiles/exports.h"
#include "imagefiles/hex_text.h"
#include "imagefiles/output_names.h"

namespace imagefiles {
namespace {

// Numbers the values from address 0 upwards, so {0x12, 0x34} gives (0, 0x12) and (1, 0x34).
std::vector<SEepromRecord> Bytes(std::initializer_list<uint8_t> values) {
    std::vector<SEepromRecord> records;
    uint16_t address = 0;
    for (const uint8_t v : values) records.push_back(SEepromRecord::At(address++, v));
    return records;
}

// Counts the newline characters, which is the number of ended lines in an exported text.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string Repeat(const std::string& word, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += word;
    return text;
}

TEST(HexText, ReadsNumbersAcrossAnyWhiteSpaceAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        HexTextStatus status;
        std::vector<uint32_t> values;
    };
    // Each word must be entirely hexadecimal, with an optional 0x or 0X prefix. Any other word,
    // including a comma-joined pair, makes the whole scan NotANumber with no values. "123456789"
    // is nine digits, so the top digit falls off 32 bits and 0x23456789 is left. A 0x1A byte ends
    // the text even inside a word: "0x1\x1A2" reads 0x1. A bad word before the 0x1A still fails
    // the scan.
    const Case cases[] = {
        {"", HexTextStatus::Read, {}},
        {" \r\n\t ", HexTextStatus::Read, {}},
        {"0x12 0x34 0x56", HexTextStatus::Read, {0x12, 0x34, 0x56}},
        {"0x12\r\n0x34\r\n0x56\r\n", HexTextStatus::Read, {0x12, 0x34, 0x56}},
        {"0x12\n0x34\n0x56", HexTextStatus::Read, {0x12, 0x34, 0x56}},
        {"1FF 0x1ff 0X1FF ab", HexTextStatus::Read, {0x1FF, 0x1FF, 0x1FF, 0xAB}},
        {"0", HexTextStatus::Read, {0}},
        {"123456789", HexTextStatus::Read, {0x23456789}},  // wraps on 32 bits
        {"0x12 12y", HexTextStatus::NotANumber, {}},
        {"0x", HexTextStatus::NotANumber, {}},
        {"0x12,0x34", HexTextStatus::NotANumber, {}},
        {"-1", HexTextStatus::NotANumber, {}},
        {"; comment", HexTextStatus::NotANumber, {}},
        // A DOS end-of-file mark ends the text: nothing after it is read.
        {"0x12 0x34\r\n\x1A", HexTextStatus::Read, {0x12, 0x34}},
        {"0x12\x1A", HexTextStatus::Read, {0x12}},
        {"0x12\r\n\x1A; not read 0x56\r\n\x1A", HexTextStatus::Read, {0x12}},
        {"\x1A"
         "0x12",
         HexTextStatus::Read,
         {}},
        {"0x1\x1A"
         "2",
         HexTextStatus::Read,
         {0x1}},
        {"zz\x1A"
         "0x12",
         HexTextStatus::NotANumber,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Uses a limit of 100, which is well above any case in the table.
        const HexNumbers numbers = ScanHexNumbers(c.text, 100);
        EXPECT_EQ(numbers.status, c.status);
        EXPECT_EQ(numbers.values, c.values);
    }
    // With a limit of 3, exactly three numbers is still Read. A fourth number gives TooMany and
    // returns no values at all rather than the first three.
    EXPECT_EQ(ScanHexNumbers("1 2 3", 3).status, HexTextStatus::Read);
    EXPECT_EQ(ScanHexNumbers("1 2 3 4", 3).status, HexTextStatus::TooMany);
    EXPECT_TRUE(ScanHexNumbers("1 2 3 4", 3).values.empty());
}

// Addresses count up from the base, 0x1400, 0x1401, 0x1402, and each value keeps its low byte, so
// 0x1FF becomes 0xFF.
TEST(HexText, SromTextGivesConsecutiveAddressesAndTheLowBytes) {
    RecordList list;
    ASSERT_EQ(ReadSromText("0x12 0x34\r\n0x1FF", 0x1400, list), HexTextStatus::Read);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Records[0], SEepromRecord::At(0x1400, 0x12));
    EXPECT_EQ(list.Records[1], SEepromRecord::At(0x1401, 0x34));
    EXPECT_EQ(list.Records[2], SEepromRecord::At(0x1402, 0xFF));
}

TEST(HexText, ReadersStopAtTheirCapacityAndLeaveTheTargetAlone) {
    struct Case {
        const char* what;
        std::string text;
        HexTextStatus sromStatus;
        HexTextStatus eepromStatus;
    };
    // The SROM reader takes one byte per number, up to 8192 numbers. The EEPROM reader takes
    // address/value pairs, up to 8192 pairs. For that reason 8192 pairs (16384 numbers) is TooMany
    // for SROM but Read for EEPROM. An odd count of numbers gives DanglingAddress even when 8192
    // full pairs come first.
    const Case cases[] = {
        {"8192 numbers, 4096 pairs", Repeat("0x01 ", 8192), HexTextStatus::Read,
         HexTextStatus::Read},
        {"8193 numbers", Repeat("0x01 ", 8193), HexTextStatus::TooMany,
         HexTextStatus::DanglingAddress},
        {"8192 pairs", Repeat("0x01 0x02\n", 8192), HexTextStatus::TooMany, HexTextStatus::Read},
        {"8193 pairs", Repeat("0x01 0x02\n", 8193), HexTextStatus::TooMany, HexTextStatus::TooMany},
        {"8192 pairs and an address", Repeat("0x01 0x02\n", 8192) + "0x03", HexTextStatus::TooMany,
         HexTextStatus::DanglingAddress},
        {"a word that is no number", "0x01 0x02 zz 0x04", HexTextStatus::NotANumber,
         HexTextStatus::NotANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList srom;
        // A preset Count of 7 shows whether the reader wrote the list. It must still be 7 after
        // every status other than Read, so a failed read leaves the target untouched.
        srom.Count = 7;
        EXPECT_EQ(ReadSromText(c.text, 0, srom), c.sromStatus);
        EXPECT_EQ(srom.Count == 7, c.sromStatus != HexTextStatus::Read);
        RecordList eeprom;
        eeprom.Count = 7;
        EXPECT_EQ(ReadEepromText(c.text, eeprom), c.eepromStatus);
        EXPECT_EQ(eeprom.Count == 7, c.eepromStatus != HexTextStatus::Read);
    }
    // The buffer is filled with 0xEE so that unwritten bytes can be seen. Five numbers do not fit
    // in four bytes, so the buffer and count stay as they were. Three numbers fill the first three
    // bytes, with 0x3FF giving 0xFF, and the fourth byte keeps 0xEE.
    std::vector<uint8_t> buffer(4, 0xEE);
    std::size_t count = 99;
    EXPECT_EQ(ReadHexBytes("1 2 3 4 5", buffer, count), HexTextStatus::TooMany);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(ReadHexBytes("1 2 0x3FF", buffer, count), HexTextStatus::Read);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x01, 0x02, 0xFF, 0xEE}));
    EXPECT_EQ(count, 3u);
}

TEST(HexText, EepromTextPairsKeepSixteenAddressBitsAndEightValueBits) {
    RecordList list;
    // Both words of a pair are hexadecimal with or without a prefix, and pairs may end in \n or
    // \r\n. 0x12345 keeps its low 16 bits (0x2345) and 0x1FF its low 8 (0xFF).
    ASSERT_EQ(ReadEepromText("0x0010 0xAB\n8019 05\r\n0x12345 0x1FF", list), HexTextStatus::Read);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Records[0], SEepromRecord::At(0x0010, 0xAB));
    EXPECT_EQ(list.Records[1], SEepromRecord::At(0x8019, 0x05));
    EXPECT_EQ(list.Records[2], SEepromRecord::At(0x2345, 0xFF));
}

TEST(SromExports, AssemblerTableOfThreeBytes) {
    const std::string expected =
        "; SROM Size\n"
        ";   Note: if SRAM Code Size == 1.5K, need define _USE_1K5_SROM_\n"
        "C_SZ_SROM_WORDS\t\tEQU\t0x0001\n"
        "C_SZ_SROM_BYTES\t\tEQU\t0x0003\n"
        "_USE_1K5_SROM_\t\tEQU\t(1)\n"
        "\n\n"
        ";=============================================================================\n"
        ";                                SROM CODE\n"
        ";=============================================================================\n"
        ";   Note: Write Sequence is first Low-Byte, then High-Byte\n"
        ";.............................................................................\n"
        "SROM_TABLE\tDB\t0x12, 0x34\n"
        "\t\tDB\t0x56, 0xFF\n";
    // Bytes are written two per DB line, and the odd third byte is paired with 0xFF. The word
    // count is the byte count halved and rounded down: 3 bytes give 0x0001.
    EXPECT_EQ(SromAsmText(Bytes({0x12, 0x34, 0x56})), expected);
}

TEST(SromExports, CTableOfFourBytesAndOfNone) {
    const std::string header =
        "// SROM Size\n"
        "//   Note: if SRAM Code Size == 1.5K, need define _USE_1K5_SROM_\n"
        "#define C_SZ_SRAM_BYTES\t\tsizeof(SramTable)\n"
        "#define C_POS_SRAM_VER      (1)\n"
        "\n\n"
        "//=============================================================================\n"
        "//                                SROM CODE\n"
        "//=============================================================================\n"
        "//   Note: Write Sequence is first Low-Byte, then High-Byte\n"
        "//.............................................................................\n"
        "const U8 SramTable[] = {\n";
    const std::string footer = "};\n\n#endif\t// __SRAM_TABLE__\n";
    // The C table puts two bytes on each indented line, each followed by a comma. With no bytes,
    // the header runs straight into the footer.
    EXPECT_EQ(SromTableText(Bytes({0x11, 0x22, 0x33, 0x44})),
              header + "\t\t\t0x11, 0x22,\n\t\t\t0x33, 0x44,\n" + footer);
    EXPECT_EQ(SromTableText({}), header + footer);
    // No bytes give no DB line and a byte count of 0x0000.
    const std::string asmEmpty = SromAsmText({});
    EXPECT_EQ(asmEmpty.find("DB"), std::string::npos);
    EXPECT_NE(asmEmpty.find("C_SZ_SROM_BYTES\t\tEQU\t0x0000\n"), std::string::npos);
}

TEST(SromExports, TheOnePointFiveKLineFollowsTheSize) {
    // 1536 bytes is exactly 1.5K and gives 0x0300 words with the _USE_1K5_SROM_ line present. 1538
    // bytes give 0x0301 words and drop that line. This leaves 11 fixed lines plus 1538 / 2 = 769
    // DB lines.
    const std::vector<SEepromRecord> at1536(1536, SEepromRecord::At(0, 0x5A));
    const std::string small = SromAsmText(at1536);
    EXPECT_NE(small.find("WORDS\t\tEQU\t0x0300\n"), std::string::npos);
    EXPECT_NE(small.find("BYTES\t\tEQU\t0x0600\n"), std::string::npos);
    EXPECT_NE(small.find("_USE_1K5_SROM_\t\tEQU\t(1)\n"), std::string::npos);
    const std::vector<SEepromRecord> at1538(1538, SEepromRecord::At(0, 0x5A));
    const std::string large = SromAsmText(at1538);
    EXPECT_NE(large.find("WORDS\t\tEQU\t0x0301\n"), std::string::npos);
    EXPECT_NE(large.find("BYTES\t\tEQU\t0x0602\n"), std::string::npos);
    EXPECT_EQ(large.find("_USE_1K5_SROM_\t\tEQU"), std::string::npos);
    EXPECT_EQ(Lines(large), 11u + 769u);
}

TEST(ProfileExports, TenProfilesOfDataAndNameEntries) {
    ImageBuffer image{};
    // Each image byte holds its own index modulo 256, so every exported value is the low byte of
    // its address: 0x0101 gives 0x01.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    const std::string data = ProfileDataText(image);
    // Each profile has a comment line, "{", 149 entries, "}," and a blank line. Profile 0 covers
    // 0x0100 to 0x0194 (0x95 = 149 addresses), and each later profile starts 0x100 further on.
    // Profile 9 therefore ends at 0x0A94.
    EXPECT_EQ(Lines(data), 10u * (1 + 1 + 149 + 1 + 1));
    EXPECT_TRUE(data.starts_with(
        "\t//  Data: Profile #0\n\t{\n\t\t{ 0x0100, 0x00 },\n\t\t{ 0x0101, 0x01 },\n"));
    EXPECT_NE(data.find("\t//  Data: Profile #9\n"), std::string::npos);
    EXPECT_TRUE(data.ends_with("\t\t{ 0x0A94, 0x94 },\n\t},\n\n"));
    EXPECT_EQ(data.find("0x0095,"), std::string::npos);

    const std::string name = ProfileNameText(image);
    // Each name block has 65 entries, from 0x01BF through 0x01FF in profile 0 (0x41 addresses).
    // Profile 9 ends at 0x0AFF.
    EXPECT_EQ(Lines(name), 10u * (1 + 1 + 65 + 1 + 1));
    EXPECT_TRUE(name.starts_with("\t//  Name: Profile #0\n\t{\n\t\t{ 0x01BF, 0xBF },\n"));
    EXPECT_NE(name.find("\t\t{ 0x01FF, 0xFF },\n\t},\n\n\t//  Name: Profile #1\n"),
              std::string::npos);
    EXPECT_TRUE(name.ends_with("\t\t{ 0x0AFF, 0xFF },\n\t},\n\n"));
}

TEST(VisibleTextExport, MarksOnlyInTheETextFormAndReadsBack) {
    const std::vector<SEepromRecord> records = {
        SEepromRecord::At(0x0019, 0x05), SEepromRecord::At(0x0100, 0xAB),
        SEepromRecord::At(0x0101, 0x00), SEepromRecord::At(0x0018, 0xFF),
        SEepromRecord::At(0x8010, 0x12)};
    EXPECT_EQ(VisibleText(records, false),
              "0x0019 0x05\n0x0100 0xAB\n0x0101 0x00\n0x0018 0xFF\n0x8010 0x12\n");
    const std::string marked = VisibleText(records, true);
    // With marks on, 0x0019 becomes 0x8019 and 0x0101 becomes 0x8101. 0x0100 and 0x0018 are
    // unchanged, and 0x8010 already has its top bit set.
    EXPECT_EQ(marked, "0x8019 0x05\n0x0100 0xAB\n0x8101 0x00\n0x0018 0xFF\n0x8010 0x12\n");

    // Back through the EEPROM text reader: the same records, the marks kept.
    for (const bool mark : {false, true}) {
        RecordList back;
        ASSERT_EQ(ReadEepromText(VisibleText(records, mark), back), HexTextStatus::Read);
        ASSERT_EQ(back.Count, 5);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(back.Records[i].Value, records[i].Value);
            // Masking with 0x7FFF compares the addresses without their top bit, so both the marked
            // and the unmarked text must read back to the same records.
            EXPECT_EQ(back.Records[i].Address() & 0x7FFF, records[i].Address() & 0x7FFF);
        }
        // The first record's address shows that the mark survives the round trip rather than being
        // stripped by the reader.
        EXPECT_EQ(back.Records[0].Address(), mark ? 0x8019 : 0x0019);
    }
}

TEST(CompareReports, DifferencesLineByLineAndADifferentLength) {
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        std::string report;
    };
    std::vector<uint8_t> image(8192, 0x3C);
    std::vector<uint8_t> changed = image;
    changed[0x10] = 0x99;
    // Each differing byte within the shared length gives an address line with two upper-case hex
    // digits per byte. A Length line with unpadded hex lengths follows when the sizes differ. The
    // {1, 9} against {1, 2, 3} case reports both kinds of line, in that order.
    const Case cases[] = {
        {"equal", image, image, ""},
        {"one byte", image, changed, "0x0010: (0x3C <==> 0x99)\n"},
        {"second shorter", {1, 2, 3}, {1, 2}, "Length: (0x3 <==> 0x2)\n"},
        {"first shorter, a byte differs",
         {1, 9},
         {1, 2, 3},
         "0x0001: (0x09 <==> 0x02)\nLength: (0x2 <==> 0x3)\n"},
        {"past 0xFFFF", std::vector<uint8_t>(0x10001, 0), std::vector<uint8_t>(0x10000, 0),
         "Length: (0x10001 <==> 0x10000)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CompareReport(c.first, c.second), c.report);
    }
}

TEST(CompareReports, FilesReadOnlyInPartGiveTheirFirstLaterDifferenceAndTheirLengths) {
    const std::vector<uint8_t> start(8, 0x22);
    std::vector<uint8_t> changed = start;
    changed[2] = 0x23;
    // The starts are compared byte by byte first. Then the given later difference, if any, is
    // added, and then the Length line, which uses the stated total lengths rather than the sizes
    // of the starts. The address 0x140000 keeps all six digits, and 0x100000000 shows that lengths
    // above 32 bits are written in full.
    EXPECT_EQ(CompareReport(start, 0x180000, start, 0x180000, std::nullopt), "");
    EXPECT_EQ(CompareReport(start, 0x180000, start, 0x180000, ByteDifference{0x140000, 0x22, 0x23}),
              "0x140000: (0x22 <==> 0x23)\n");
    EXPECT_EQ(CompareReport(start, 0x2000, start, 0x2328, std::nullopt),
              "Length: (0x2000 <==> 0x2328)\n");
    EXPECT_EQ(
        CompareReport(start, 0x100000000, changed, 0x1000, ByteDifference{0x800, 0x00, 0x01}),
        "0x0002: (0x22 <==> 0x23)\n0x0800: (0x00 <==> 0x01)\nLength: (0x100000000 <==> 0x1000)\n");
}

TEST(CompareReports, AReportIsToldFromAnyOtherText) {
    struct Case {
        std::string text;
        bool report;
    };
    // A report must consist entirely of difference or length lines, each ending in \n or \r\n.
    // Each line needs an address of at least four upper-case digits, two-digit bytes and no
    // trailing blank. A single text line, an empty line, or a text with no lines at all makes it
    // not a report.
    const Case cases[] = {
        {"0x0010: (0x3C <==> 0x99)\r\n", true},
        {"0x0010: (0x3C <==> 0x99)\n0x140000: (0x22 <==> 0x23)\nLength: (0x3 <==> 0x2)\n", true},
        {"Length: (0x100000000 <==> 0x1000)\r\n", true},
        {"", false},
        {"notes\r\n", false},
        {"0x0010: (0x3C <==> 0x99)\r\nnotes\r\n", false},
        {"0x0010: (0x3C <==> 0x99)", false},          // no line end
        {"0x010: (0x3C <==> 0x99)\n", false},         // three digits
        {"0x0010: (0x3c <==> 0x99)\n", false},        // lower case
        {"0x0010: (0x3C0 <==> 0x99)\n", false},       // a byte of three digits
        {"0x0010: (0x3C <==> 0x99) \n", false},       // a space at the end
        {"Length: (0x <==> 0x2)\n", false},           // no digits
        {"0x0010: (0x3C <==> 0x99)\r\n\r\n", false},  // an empty line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsCompareReport(c.text), c.report);
    }
}

TEST(ConversionNames, ChunksAndCutNames) {
    // The _N goes before the first dot of the file name, so "srom.a.TXT" becomes "srom_12.a.TXT".
    // With no dot in the name it goes at the end, even when a folder name has a dot.
    EXPECT_EQ(MakeChunkName(u"/d/srom.txt", 0), u"/d/srom_0.txt");
    EXPECT_EQ(MakeChunkName(u"/d/srom.a.TXT", 12), u"/d/srom_12.a.TXT");
    EXPECT_EQ(MakeChunkName(u"/d.x/srom", 1), u"/d.x/srom_1");
    // The extension of the file name is dropped, and a dot in the folder name is never taken for
    // one.
    EXPECT_EQ(WithoutExtension(u"/d.x/prof.bin"), u"/d.x/prof");
    EXPECT_EQ(WithoutExtension(u"/d.x/prof"), u"/d.x/prof");
}

// The one rule of "程式合併" and "更新DFU": the first "-v" of the file name, decimal digits, a dot.
TEST(ConversionNames, BootLoaderVersionsComeFromTheFileNamesFirstTag) {
    struct Case {
        std::u16string path;
        std::optional<int> version;
    };
    // Only the first "-v" counts, and it must be followed by decimal digits and then a dot.
    // "dev-vx-v2" fails at its first tag without looking further on, an upper-case V never
    // matches, and 256 keeps its low 8 bits as 0.
    const Case cases[] = {
        {u"/fw/boot-v12.bin", 12},
        {u"/fw/a.b/boot-v0.bin", 0},
        {u"/fw/boot-v3.1-v9.bin", 3},  // the first tag, up to its first dot
        {u"/fw/boot-v256.bin", 0},     // the low 8 bits
        {u"/fw/boot.bin", std::nullopt},
        {u"/fw/bootv.bin", std::nullopt},  // a 'v' and nothing after it is no version
        {u"/fw/boot-v.bin", std::nullopt},
        {u"/fw/boot-V3.bin", std::nullopt},
        {u"/fw/dev-vx-v2.bin", std::nullopt},  // the first tag only
        {u"/fw/boot-v7", std::nullopt},        // no dot
        {u"/fw/a.v2.bin", std::nullopt},
        {u"/x-v1.d/boot.bin", std::nullopt},  // never a folder's tag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        const std::optional<BootLoaderVersion> found = BootLoaderVersionOfFileName(c.path);
        ASSERT_EQ(found.has_value(), c.version.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->lowByte, *c.version);
        // cutAt is the index of the dot that ends the digits: 8 for "/fw/boot-v12.bin".
        EXPECT_EQ(c.path.substr(found->cutAt, 1), u".");
    }
}

}  // namespace
}  // namespace imagefiles
