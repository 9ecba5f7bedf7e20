// The ".Mac" file and the description of a macro image.
#include "console_formats/macro_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::kMacroFileBytes;
using console::kMacroImageBytes;
using console::MacroFileStatus;
using console::MacroImage;
using Bytes = std::vector<uint8_t>;

// Fills byte i with (i * 13 + 5) cut to eight bits, so index 0 holds 5 and index 20 holds 265 -
// 256 = 9. Since 13 is odd, the values run through all 256 bytes before repeating, so a body read
// from a wrong offset below 256 does not compare equal.
MacroImage PatternImage() {
    MacroImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    return image;
}

// Builds a test file from a nine-byte header (marker, 0x28, version, the declared body length
// little-endian, four zero bytes) followed by `bodyBytes` pattern bytes. The declared length and
// the real body size are set apart so a header can claim more or less than follows; for example
// bodyLength 0xFFFF writes 0xFF, 0xFF with only 10 body bytes.
Bytes File(uint8_t marker, uint8_t version, std::size_t bodyLength, std::size_t bodyBytes) {
    Bytes bytes = {marker,
                   0x28,
                   version,
                   static_cast<uint8_t>(bodyLength & 0xFF),
                   static_cast<uint8_t>(bodyLength >> 8),
                   0,
                   0,
                   0,
                   0};
    const MacroImage image = PatternImage();
    // Bodies longer than one image wrap around to the image's start: the 2100-byte body of
    // TrailingBytesIgnored ends with image[0] to image[51].
    for (std::size_t i = 0; i < bodyBytes; ++i) bytes.push_back(image[i % image.size()]);
    return bytes;
}

// The writer's header must be 46 28 01, then the body length 0x0800 (2048) low byte first, then
// four zeros. Reading those bytes back must give Ok and the same image, so writer and reader agree
// on the layout.
TEST(MacroFile, WrittenFileIsHeaderAndImageAndReadsBack) {
    const MacroImage image = PatternImage();
    const Bytes bytes = console::MacroFileBytes(image);
    ASSERT_EQ(bytes.size(), kMacroFileBytes);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 9),
              (Bytes{0x46, 0x28, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00}));
    const console::MacroFile file = console::ReadMacroFile(bytes);
    ASSERT_EQ(file.status, MacroFileStatus::Ok);
    EXPECT_EQ(file.image, image);
}

// One reading case: its test name, the raw file bytes and the status the reader must report.
struct FileCase {
    const char* name;
    Bytes bytes;
    MacroFileStatus status;
};

class MacroFileReading : public ::testing::TestWithParam<FileCase> {};

// An Ok file must give back the pattern image. Any other status must leave the image all zero, so
// a failed read never hands a caller part of a body.
TEST_P(MacroFileReading, JudgesTheFile) {
    const FileCase& c = GetParam();
    const console::MacroFile file = console::ReadMacroFile(c.bytes);
    EXPECT_EQ(file.status, c.status);
    if (c.status == MacroFileStatus::Ok) {
        EXPECT_EQ(file.image, PatternImage());
    } else {
        EXPECT_EQ(file.image, MacroImage{});
    }
}

// The declared length must be exactly 2048: 2049, 0xFFFF, 100 and 0 are BadFormat whatever
// follows. BodyOfMaximumLength has only 10 body bytes and is still BadFormat, so the header is
// judged before the body's size. Only a correct header with too few body bytes (100 or none) is
// BadLoad. Versions 0x01 and 0xA1 are accepted and 0x02 is not. Bytes past the body are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroFileReading,
    ::testing::Values(
        FileCase{"Written", File(0x46, 0x01, 2048, 2048), MacroFileStatus::Ok},
        FileCase{"VersionA1", File(0x46, 0xA1, 2048, 2048), MacroFileStatus::Ok},
        FileCase{"TrailingBytesIgnored", File(0x46, 0x01, 2048, 2100), MacroFileStatus::Ok},
        FileCase{"Empty", {}, MacroFileStatus::BadFormat},
        FileCase{"ShortHeader", {0x46, 0x28, 0x01, 0x00}, MacroFileStatus::BadFormat},
        FileCase{"WrongMarker", File(0x47, 0x01, 2048, 2048), MacroFileStatus::BadFormat},
        FileCase{"WrongVersion", File(0x46, 0x02, 2048, 2048), MacroFileStatus::BadFormat},
        FileCase{"BodyLongerThanAnImage", File(0x46, 0x01, 2049, 2049), MacroFileStatus::BadFormat},
        FileCase{"BodyOfMaximumLength", File(0x46, 0x01, 0xFFFF, 10), MacroFileStatus::BadFormat},
        FileCase{"BodyShorterThanAnImage", File(0x46, 0x01, 100, 100), MacroFileStatus::BadFormat},
        FileCase{"NoBody", File(0x46, 0x01, 0, 0), MacroFileStatus::BadFormat},
        FileCase{"FileShorterThanItsBody", File(0x46, 0x01, 2048, 100), MacroFileStatus::BadLoad},
        FileCase{"HeaderOnly", File(0x46, 0x01, 2048, 0), MacroFileStatus::BadLoad}),
    [](const auto& info) { return std::string(info.param.name); });

// Lays out a macro description at the image's start: method, repeat, time units, the length low
// byte first, the name length, then the name's bytes from index 6. Every other byte stays zero, so
// a name shorter than its stated length ends on a zero byte.
MacroImage Described(uint8_t method, uint8_t repeat, uint8_t units, uint16_t length,
                     uint8_t nameLength, const std::string& name) {
    MacroImage image{};
    image[0] = method;
    image[1] = repeat;
    image[2] = units;
    image[3] = static_cast<uint8_t>(length & 0xFF);
    image[4] = static_cast<uint8_t>(length >> 8);
    image[5] = nameLength;
    for (std::size_t i = 0; i < name.size(); ++i) image[6 + i] = static_cast<uint8_t>(name[i]);
    return image;
}

// One description case: its test name, the image and the exact five-line text expected from it.
struct InfoCase {
    const char* name;
    MacroImage image;
    std::u16string text;
};

class MacroDescription : public ::testing::TestWithParam<InfoCase> {};

TEST_P(MacroDescription, DescribesTheImage) {
    EXPECT_EQ(console::MacroInfoText(GetParam().image), GetParam().text);
}

// A name length above 42 (here 50) prints "(0)" and an empty name, while 42 still shows all 42
// characters. A zero byte ends the name early, but the stated length (8) is still printed. Methods
// 0, 1, 6, 7 and 8 have labels, and 9 shows only its number. The length 0x1234 prints as 4660.
// Byte 0xE9 becomes U+00E9, so each name byte maps to the code point of the same value.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroDescription,
    ::testing::Values(
        InfoCase{"Example", Described(0, 3, 10, 120, 5, "ABCDE"),
                 u"Macro Name: (5), ABCDE\nMacro Length: 120\nMethod: (0) LOOP(R)\n"
                 u"Repeat Loop: 3\nTime Units: 10"},
        InfoCase{"NameLengthAbove42", Described(1, 0, 0, 0x1234, 50, "XYZ"),
                 u"Macro Name: (0), \nMacro Length: 4660\nMethod: (1) OSC(R)\n"
                 u"Repeat Loop: 0\nTime Units: 0"},
        InfoCase{"ZeroEndsTheName", Described(6, 255, 1, 0, 8, std::string("AB\0CD", 5)),
                 u"Macro Name: (8), AB\nMacro Length: 0\nMethod: (6) 2-Stage(R)\n"
                 u"Repeat Loop: 255\nTime Units: 1"},
        InfoCase{"LongestName", Described(8, 1, 1, 1, 42, std::string(42, 'n')),
                 u"Macro Name: (42), " + std::u16string(42, u'n') +
                     u"\nMacro Length: 1\nMethod: (8) Smart-Record\nRepeat Loop: 1\n"
                     u"Time Units: 1"},
        InfoCase{"UnknownMethod", Described(9, 1, 2, 3, 0, ""),
                 u"Macro Name: (0), \nMacro Length: 3\nMethod: (9)\nRepeat Loop: 1\n"
                 u"Time Units: 2"},
        InfoCase{"HighByteCharacter", Described(7, 1, 1, 1, 1, "\xE9"),
                 u"Macro Name: (1), \u00E9\nMacro Length: 1\nMethod: (7) HOLD\nRepeat Loop: 1\n"
                 u"Time Units: 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
