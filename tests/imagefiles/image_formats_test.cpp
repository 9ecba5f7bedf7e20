// The ".Dat", ".Bin" and text formats on bytes, and the output-name rules.
#include "imagefiles/image_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagefiles/output_names.h"
#include "platform/text.h"

namespace imagefiles {
namespace {

using Bytes = std::vector<uint8_t>;

// All three bytes 0xEE; any slot still equal to it after a parse was not written.
constexpr SEepromRecord kUntouched{0xEE, 0xEE, 0xEE};

RecordArray Untouched() {
    RecordArray records;
    records.fill(kUntouched);
    return records;
}

// The count is written low byte first, then recordBytes bytes counting up from 0 and wrapping at
// 256; counts above 0xFFFF would lose their top bits.
Bytes DatWithCount(int count, std::size_t recordBytes) {
    Bytes bytes = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    for (std::size_t i = 0; i < recordBytes; ++i) bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

TEST(DatFormat, ReadsCountAndRecordsOrRefusesWithoutTouchingTheList) {
    struct Case {
        const char* what;
        Bytes bytes;
        DatStatus status;
        int count;
    };
    // Only Loaded writes records; TooShort, Truncated and CountTooLarge must leave the whole array
    // untouched, though count still reports the count read. Count 3 with 8 record bytes needs 9
    // and is Truncated; 8193 is refused whatever follows.
    const Case cases[] = {
        {"no bytes", {}, DatStatus::TooShort, 0},
        {"one byte", {0x01}, DatStatus::TooShort, 0},
        {"no records", {0x00, 0x00}, DatStatus::Loaded, 0},
        {"example", {0x02, 0x00, 0x10, 0x00, 0xAB, 0x19, 0x00, 0x05}, DatStatus::Loaded, 2},
        {"bytes after the records",
         {0x01, 0x00, 0x10, 0x80, 0xAB, 0x77, 0x66},
         DatStatus::Loaded,
         1},
        {"count 3, 8 record bytes", DatWithCount(3, 8), DatStatus::Truncated, 3},
        {"count 8192, all records", DatWithCount(8192, 3 * 8192), DatStatus::Loaded, 8192},
        {"count 8192, one byte short", DatWithCount(8192, 3 * 8192 - 1), DatStatus::Truncated,
         8192},
        {"count 8193", DatWithCount(8193, 3 * 8193), DatStatus::CountTooLarge, 8193},
        {"count 0xFFFF", DatWithCount(0xFFFF, 12), DatStatus::CountTooLarge, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordArray records = Untouched();
        const DatParse parse = ParseDat(c.bytes, records);
        EXPECT_EQ(parse.status, c.status);
        EXPECT_EQ(parse.count, c.count);
        // Slots written: count for a load, none otherwise.
        const std::size_t loaded = parse.status == DatStatus::Loaded ? parse.count : 0;
        for (std::size_t i = 0; i < loaded; ++i) {
            // Record i is the three bytes at offset 2 + 3i, in the order of the file.
            const SEepromRecord expected{c.bytes[2 + 3 * i], c.bytes[3 + 3 * i],
                                         c.bytes[4 + 3 * i]};
            ASSERT_EQ(records[i], expected) << "record " << i;
        }
        // Every slot past the loaded ones is unchanged, so a parse writes no more than count
        // records.
        EXPECT_TRUE(std::all_of(records.begin() + static_cast<long>(loaded), records.end(),
                                [](const SEepromRecord& r) { return r == kUntouched; }));
    }
}

TEST(DatFormat, ExampleRecordsCarryTheirAddressesIncludingTheMarkBit) {
    RecordArray records = Untouched();
    // The second record's high address byte is 0x80, so Address() gives 0x8019 with the top bit
    // kept.
    const Bytes bytes = {0x02, 0x00, 0x10, 0x00, 0xAB, 0x19, 0x80, 0x05};
    ASSERT_EQ(ParseDat(bytes, records).status, DatStatus::Loaded);
    EXPECT_EQ(records[0].Address(), 0x0010);
    EXPECT_EQ(records[0].Value, 0xAB);
    EXPECT_EQ(records[1].Address(), 0x8019);
    EXPECT_EQ(records[1].Value, 0x05);
}

TEST(DatFormat, WrittenFilesHoldExactlyCountAndRecords) {
    // No records gives just the two zero count bytes; two records give the example bytes exactly,
    // nothing after them.
    EXPECT_EQ(SerializeDat({}), (Bytes{0x00, 0x00}));
    const SEepromRecord two[] = {SEepromRecord::At(0x0010, 0xAB), SEepromRecord::At(0x0019, 0x05)};
    EXPECT_EQ(SerializeDat(two), (Bytes{0x02, 0x00, 0x10, 0x00, 0xAB, 0x19, 0x00, 0x05}));

    RecordArray full;
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Every address carries 0x8000, so the round trip shows the top bit survives.
        full[i] = SEepromRecord::At(static_cast<uint16_t>(i | 0x8000), static_cast<uint8_t>(i));
    }
    const Bytes bytes = SerializeDat(full);
    ASSERT_EQ(bytes.size(), 2u + 3u * 8192u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x20);
    // Parsing the written bytes must give back all 8192 records unchanged.
    RecordArray back = Untouched();
    ASSERT_EQ(ParseDat(bytes, back).count, 8192);
    EXPECT_EQ(back, full);
}

TEST(BinFormat, FirstBytesBecomeRecordsOfTheirOwnAddresses) {
    // The first 8192 bytes fill image and become records at their own offsets; the rest of the
    // 10000 are ignored.
    Bytes file(10000);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
    ImageBuffer image{};
    RecordList list;
    ASSERT_EQ(BinToRecords(file, image, list), 8192);
    EXPECT_EQ(list.Count, 8192);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
    EXPECT_EQ(list.Records[0], SEepromRecord::At(0x0000, file[0]));
    EXPECT_EQ(list.Records[0x1FFF], SEepromRecord::At(0x1FFF, file[0x1FFF]));

    // A shorter file overwrites only its own bytes; an empty one changes nothing.
    ASSERT_EQ(BinToRecords(Bytes{0x55, 0x66}, image, list), 2);
    EXPECT_EQ(list.Count, 2);
    EXPECT_EQ(image[1], 0x66);
    // image[2] still holds the earlier file's byte.
    EXPECT_EQ(image[2], file[2]);
    EXPECT_EQ(BinToRecords({}, image, list), 0);
    EXPECT_EQ(list.Count, 2);
}

TEST(BinFormat, AFileOfOneToMaxBytesIsPlacedAndALongerOneNever) {
    // more marks a file with bytes after the ones given: a file of exactly max bytes with more is
    // TooLong like one of max + 1, and refusals place nothing.
    struct Case {
        std::size_t fileBytes;
        bool more;
        BinStatus status;
    };
    constexpr std::size_t kMax = 8192;
    const Case cases[] = {
        {0, false, BinStatus::Empty},          {1, false, BinStatus::Loaded},
        {kMax, false, BinStatus::Loaded},      {kMax, true, BinStatus::TooLong},
        {kMax + 1, false, BinStatus::TooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fileBytes << (c.more ? " and more" : ""));
        const Bytes file(c.fileBytes, 0x3C);
        Bytes buffer(kMax, 0xFF);  // exactly max bytes: nothing may go past them
        const BinLoad load = PlaceBinImage(file, c.more, buffer, kMax);
        EXPECT_EQ(load.status, c.status);
        const std::size_t placed = c.status == BinStatus::Loaded ? c.fileBytes : 0;
        EXPECT_EQ(load.count, placed);
        // The count of 0x3C equals the bytes placed, zero for Empty and TooLong, so no refusal
        // writes part of the file.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x3C), static_cast<long>(placed));
    }
}

TEST(TextFiles, WrittenWithCrLfAndReadWithEitherLineEnd) {
    // Each LF becomes CR LF; empty text gives no bytes.
    EXPECT_EQ(TextFileBytes("a\nbc\n"), (Bytes{'a', '\r', '\n', 'b', 'c', '\r', '\n'}));
    EXPECT_EQ(TextFileBytes(""), Bytes{});

    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    // A last line without a line end is still a line, and a line end with nothing before it gives
    // an empty line.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"\r\n\n", {"", ""}},
        {"x\ry\r\n", {"x\ry"}},  // a lone CR is no line end
        // A DOS end-of-file mark ends the text, wherever it stands.
        {"a\r\nb\r\n\x1A", {"a", "b"}},
        {"a\r\nb\x1A\r\nc\r\n", {"a", "b"}},
        {"\x1A\r\nnot read\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes(c.file.begin(), c.file.end());
        EXPECT_EQ(TextFileLines(bytes), c.lines);
    }
    const std::string text = "DB 0x01, 0x02\nDB 0x03\n";
    const Bytes written = TextFileBytes(text);
    // Writing then reading gives the lines back without the CR.
    EXPECT_EQ(TextFileLines(written), (std::vector<std::string>{"DB 0x01, 0x02", "DB 0x03"}));
}

TEST(OutputNames, KeepOrReplaceLooksAtTheFileNameOnly) {
    struct Case {
        std::u16string path;
        std::u16string_view extension;
        std::u16string expected;
    };
    // The choice rests on the file name's first part after a dot: when it equals the target
    // extension, ignoring case, the whole remainder is kept lowercased and the extension appended
    // (Cfg.DAT.BAK gives Cfg.dat.bak.Dat); otherwise all from the first dot is replaced
    // (fw.old.txt gives fw.Dat, .hidden gives .Dat). Dots in folder names do not count.
    const Case cases[] = {
        {u"eeprom.bin", kDatExtension, u"eeprom.Dat"},
        {u"Eeprom.BIN", kDatExtension, u"Eeprom.Dat"},
        {u"eeprom.dat", kDatExtension, u"eeprom.dat.Dat"},
        {u"Cfg.DAT", kDatExtension, u"Cfg.dat.Dat"},
        {u"fw.old.txt", kDatExtension, u"fw.Dat"},
        {u"noext", kDatExtension, u"noext.Dat"},
        {u"/home/u/fw.old/cfg.bin", kDatExtension, u"/home/u/fw.old/cfg.Dat"},
        {u"/home/u/fw.old/cfg", kDatExtension, u"/home/u/fw.old/cfg.Dat"},
        {u"/home/U.X/Cfg.DAT.BAK", kDatExtension, u"/home/U.X/Cfg.dat.bak.Dat"},
        {u"dump.dat", kTxtExtension, u"dump.Txt"},
        {u"dump.TXT", kTxtExtension, u"dump.txt.Txt"},
        {u"image.Dat", kBinExtension, u"image.Bin"},
        {u"燒錄.DAT", kBinExtension, u"燒錄.Bin"},
        {u".hidden", kDatExtension, u".Dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        EXPECT_EQ(MakeOutputName(c.path, c.extension), c.expected);
    }
}

TEST(OutputNames, SromOutputsGetTheSuffix) {
    struct Case {
        std::u16string path;
        std::u16string_view extension;
        std::u16string expected;
    };
    // The suffix is added whatever the new extension, and everything from the file name's first
    // dot is dropped first (srom.v2.txt gives srom_Tovik.asm).
    const Case cases[] = {
        {u"srom.txt", kAsmExtension, u"srom_Tovik.asm"},
        {u"srom.txt", kTblExtension, u"srom_Tovik.Tbl"},
        {u"srom.txt", kDatExtension, u"srom_Tovik.Dat"},
        {u"/a.b/srom.v2.txt", kAsmExtension, u"/a.b/srom_Tovik.asm"},
        {u"/a.b/srom", kTblExtension, u"/a.b/srom_Tovik.Tbl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        EXPECT_EQ(MakeSuffixedOutputName(c.path, c.extension), c.expected);
    }
}

TEST(PathTextTest, HoldsAtMost2047UnitsAndRefusesLongerPathsWhole) {
    PathText path;
    // 2047 units fit; 2048 is refused whole and the text held before stays.
    ASSERT_TRUE(path.Assign(u"/tmp/a.Dat"));
    const std::u16string longest(2047, u'a');
    EXPECT_TRUE(path.Assign(longest));
    EXPECT_EQ(path.Text(), longest);
    EXPECT_FALSE(path.Assign(std::u16string(2048, u'b')));
    EXPECT_EQ(path.Text(), longest);
    // Eight units with a NUL inside are refused, keeping the earlier text.
    EXPECT_FALSE(path.Assign(std::u16string(u"/tmp/a\0b", 8)));
    EXPECT_EQ(path.Text(), longest);
}

}  // namespace
}  // namespace imagefiles
