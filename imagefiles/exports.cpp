/*
 * Builds the export texts in memory from records, an image buffer or two byte spans, all with "\n"
 * line ends and upper-case hexadecimal written through the one Hex helper. The assembler and C
 * tables of SROM code share the banner and the byte-pair walk, and differ only in comment sign and
 * line prefixes. CompareReport writes the difference report, and IsCompareReport recognises one by
 * parsing each line back with TakeHex and TakeText, so the two must keep the same line shapes.
 * HexValueLines writes one value per line, with no pairing.
 */
#include "imagefiles/exports.h"

#include <algorithm>
#include <string_view>

#include "platform/text.h"

namespace imagefiles {
namespace {

constexpr std::size_t kByteDigits = 2;
constexpr std::size_t kWordDigits = 4;
// A minimum of one digit means Hex adds no padding: 5 gives "0x5" and 0x400 gives "0x400".
constexpr std::size_t kNoFill = 1;
constexpr std::size_t kLongDigits = 16;  // a 64-bit value
constexpr std::size_t kPair = 2;
// VisibleText compares record addresses with these two values: 0x0019 and any address above 0x0100
// get kDirectWriteMark when marking is on, while 0x0100 itself does not.
constexpr uint16_t kMarkedAddress = 0x0019;
constexpr uint16_t kLastUnmarkedAddress = 0x0100;

// "0x" and the value in upper-case hexadecimal with at least `digits` digits.
std::string Hex(uint64_t value, std::size_t digits) {
    return "0x" + platform::HexDigitsAscii(value, digits, platform::HexLetters::Upper);
}

// The byte pairs of the SROM code: (record i, record i + 1) for i = 0, 2, 4, ...; the second
// value of a last, incomplete pair is the filler.
template <typename Line>
void ForEachPair(std::span<const SEepromRecord> records, Line line) {
    for (std::size_t i = 0; i < records.size(); i += kPair) {
        // With five records, the pairs are (0,1), (2,3) and (4, filler). The index i passed on is
        // that of the low byte, so a caller can pick out the first line by testing i == 0.
        const uint8_t high = i + 1 < records.size() ? records[i + 1].Value : kSromPairFiller;
        line(i, records[i].Value, high);
    }
}

constexpr std::string_view kRule =
    "=============================================================================";
constexpr std::string_view kDots =
    ".............................................................................";
constexpr std::string_view kBannerIndent = "                                ";

// Two blank lines, then five lines that each begin with `comment`. The prefix is ";" for the
// assembler text and "//" for the C text, so the banner stays a comment in either language.
void AppendBanner(std::string& text, std::string_view comment) {
    text += "\n\n";
    text.append(comment).append(kRule).append("\n");
    text.append(comment).append(kBannerIndent).append("SROM CODE\n");
    text.append(comment).append(kRule).append("\n");
    text.append(comment).append("   Note: Write Sequence is first Low-Byte, then High-Byte\n");
    text.append(comment).append(kDots).append("\n");
}

// Writes one braced block of "{ address, byte }" lines for each of the ten profiles, covering
// `bytes` bytes from `offset` inside the profile. For example, the data of profile 2 start at
// 0x100 + 0x100 * 2 + 0 = 0x300 and list 0x300 through 0x394 (149 bytes), and the name of profile
// 0 lists 0x1BF through 0x1FF (65 bytes).
std::string ProfileText(const ImageBuffer& image, std::string_view title, uint16_t offset,
                        uint16_t bytes) {
    std::string text;
    for (int k = 0; k < kProfileCount; ++k) {
        text.append("\t//  ").append(title).append(": Profile #").append(std::to_string(k));
        text += "\n\t{\n";
        // The highest start is 0x100 + 0x900 + 0xBF = 0xABF, for the name of profile 9, so it fits
        // in 16 bits.
        const auto start = static_cast<uint16_t>(kProfileBase + kProfileStride * k + offset);
        for (uint16_t a = start; a < start + bytes; ++a) {
            text.append("\t\t{ ").append(Hex(a, kWordDigits)).append(", ");
            text.append(Hex(image[a], kByteDigits)).append(" },\n");
        }
        text += "\t},\n\n";
    }
    return text;
}

}  // namespace

// The word count is half the byte count rounded down. Five bytes therefore give C_SZ_SROM_WORDS
// 0x0002 and C_SZ_SROM_BYTES 0x0005, although three DB lines follow, the last one padded with the
// filler.
std::string SromAsmText(std::span<const SEepromRecord> records) {
    const std::size_t n = records.size();
    std::string text =
        "; SROM Size\n;   Note: if SRAM Code Size == 1.5K, need define _USE_1K5_SROM_\n";
    text.append("C_SZ_SROM_WORDS\t\tEQU\t")
        .append(Hex(static_cast<uint32_t>(n / kPair), kWordDigits));
    text.append("\nC_SZ_SROM_BYTES\t\tEQU\t").append(Hex(static_cast<uint32_t>(n), kWordDigits));
    text += "\n";
    // Code of 1536 bytes or fewer, zero included, gets the 1.5K definition.
    if (n <= kSrom1K5Bytes)
        text += "_USE_1K5_SROM_\t\tEQU\t(1)\n";
    AppendBanner(text, ";");
    ForEachPair(records, [&text](std::size_t i, uint8_t low, uint8_t high) {
        // Only the first pair carries the SROM_TABLE label; the later lines are indented to stand
        // under it.
        text += i == 0 ? "SROM_TABLE\tDB\t" : "\t\tDB\t";
        text.append(Hex(low, kByteDigits)).append(", ").append(Hex(high, kByteDigits)).append("\n");
    });
    return text;
}

// Unlike the assembler text, this writes no size numbers, because the C size comes from
// sizeof(SramTable). Every pair line ends in a comma, the last one included.
std::string SromTableText(std::span<const SEepromRecord> records) {
    std::string text =
        "// SROM Size\n//   Note: if SRAM Code Size == 1.5K, need define _USE_1K5_SROM_\n";
    text += "#define C_SZ_SRAM_BYTES\t\tsizeof(SramTable)\n";
    text += "#define C_POS_SRAM_VER      (1)\n";
    AppendBanner(text, "//");
    text += "const U8 SramTable[] = {\n";
    ForEachPair(records, [&text](std::size_t, uint8_t low, uint8_t high) {
        text.append("\t\t\t").append(Hex(low, kByteDigits)).append(", ");
        text.append(Hex(high, kByteDigits)).append(",\n");
    });
    text += "};\n\n#endif\t// __SRAM_TABLE__\n";
    return text;
}

std::string ProfileDataText(const ImageBuffer& image) {
    return ProfileText(image, "Data", kProfileDataOffset, kProfileDataBytes);
}

std::string ProfileNameText(const ImageBuffer& image) {
    return ProfileText(image, "Name", kProfileNameOffset, kProfileNameBytes);
}

// With `mark`, the address 0x0150 is written as 0x8150, while 0x0100 stays 0x0100. Every value is
// written with two digits.
std::string VisibleText(std::span<const SEepromRecord> records, bool mark) {
    std::string text;
    for (const SEepromRecord& record : records) {
        uint16_t address = record.Address();
        if (mark && (address == kMarkedAddress || address > kLastUnmarkedAddress))
            address |= kDirectWriteMark;
        text.append(Hex(address, kWordDigits)).append(" ");
        text.append(Hex(record.Value, kByteDigits)).append("\n");
    }
    return text;
}

// Both lengths are the span sizes and there is no line for a difference beyond the starts, so a
// length line appears only when the spans differ in size.
std::string CompareReport(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    return CompareReport(first, first.size(), second, second.size(), std::nullopt);
}

std::string CompareReport(std::span<const uint8_t> first, uint64_t firstLength,
                          std::span<const uint8_t> second, uint64_t secondLength,
                          std::optional<ByteDifference> pastStarts) {
    std::string text;
    const auto line = [&text](uint64_t position, uint8_t a, uint8_t b) {
        // Positions above 0xFFFF grow past four digits; IsPositionLine accepts up to sixteen.
        text.append(Hex(position, kWordDigits)).append(": (");
        text.append(Hex(a, kByteDigits)).append(" <==> ");
        text.append(Hex(b, kByteDigits)).append(")\n");
    };
    const std::size_t common = std::min(first.size(), second.size());
    // Only positions below the shorter size are compared; bytes beyond that show up only through
    // the length line.
    for (std::size_t i = 0; i < common; ++i) {
        if (first[i] != second[i])
            line(i, first[i], second[i]);
    }
    if (pastStarts)
        line(pastStarts->position, pastStarts->first, pastStarts->second);
    if (firstLength != secondLength) {
        // Lengths are not padded: 1024 against 1025 gives "Length: (0x400 <==> 0x401)".
        text.append("Length: (").append(Hex(firstLength, kNoFill));
        text.append(" <==> ").append(Hex(secondLength, kNoFill));
        text.append(")\n");
    }
    return text;
}

namespace {

// Reads "0x" and `minDigits` to `maxDigits` upper-case hexadecimal digits at the start of the
// text and drops them.
bool TakeHex(std::string_view& text, std::size_t minDigits, std::size_t maxDigits) {
    // Digits are counted greedily, so a run longer than maxDigits fails instead of being split. A
    // lower-case digit ends the run, so "0xab" reads zero digits and fails.
    constexpr std::string_view kPrefix = "0x";
    if (!text.starts_with(kPrefix))
        return false;
    text.remove_prefix(kPrefix.size());
    std::size_t digits = 0;
    const auto upperDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    while (digits < text.size() && upperDigit(text[digits])) ++digits;
    if (digits < minDigits || digits > maxDigits)
        return false;
    text.remove_prefix(digits);
    return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected))
        return false;
    text.remove_prefix(expected.size());
    return true;
}

// The tests run left to right over the same view, and the final comparison with ")" requires
// nothing to follow, so any trailing character refuses the line.
bool IsPositionLine(std::string_view line) {
    return TakeHex(line, kWordDigits, kLongDigits) && TakeText(line, ": (") &&
           TakeHex(line, kByteDigits, kByteDigits) && TakeText(line, " <==> ") &&
           TakeHex(line, kByteDigits, kByteDigits) && line == ")";
}

bool IsLengthLine(std::string_view line) {
    return TakeText(line, "Length: (") && TakeHex(line, kNoFill, kLongDigits) &&
           TakeText(line, " <==> ") && TakeHex(line, kNoFill, kLongDigits) && line == ")";
}

}  // namespace

// A text is refused when it is empty or when its last line lacks an LF. Otherwise every line, once
// a CR before its LF is dropped, must be a position line or a length line. The order of the lines
// is not checked, and a length line may appear more than once.
bool IsCompareReport(std::string_view text) {
    if (text.empty())
        return false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return false;  // the writer ends every line
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!IsPositionLine(line) && !IsLengthLine(line))
            return false;
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string HexValueLines(std::span<const uint32_t> values) {
    std::string text;
    // Each value is written with at least two digits; a value above 0xFF keeps all of its digits,
    // as in 0x1234.
    for (const uint32_t value : values) text.append(Hex(value, kByteDigits)).append("\n");
    return text;
}

}  // namespace imagefiles
