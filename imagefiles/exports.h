// The texts that the conversions write, built in memory with "\n" line ends (the text-file
// writer turns each into CR LF): the assembler and C tables of SROM code, the profile data and
// name tables of an EEPROM image, the visible text of a ".Dat" file, and the report of a byte
// comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imagefiles/image_records.h"

namespace imagefiles {

// The second value of the last data line when the SROM code has an odd number of bytes.
inline constexpr uint8_t kSromPairFiller = 0xFF;
// SROM code of at most this many bytes is 1.5K code and gets the "_USE_1K5_SROM_" definition.
inline constexpr std::size_t kSrom1K5Bytes = 1536;

// The assembler table: size lines, the banner, one "DB" line per byte pair (low byte first).
std::string SromAsmText(std::span<const SEepromRecord> records);
// The C table "SramTable" with the same pairs.
std::string SromTableText(std::span<const SEepromRecord> records);

// Ten profiles of 256 bytes from address 0x100: the data are a profile's first 149 bytes, its
// name the 65 bytes from offset 0xBF.
inline constexpr int kProfileCount = 10;
inline constexpr uint16_t kProfileBase = 0x100;
inline constexpr uint16_t kProfileStride = 0x100;
inline constexpr uint16_t kProfileDataOffset = 0x00;
inline constexpr uint16_t kProfileDataBytes = 149;
inline constexpr uint16_t kProfileNameOffset = 0xBF;
inline constexpr uint16_t kProfileNameBytes = 65;

std::string ProfileDataText(const ImageBuffer& image);
std::string ProfileNameText(const ImageBuffer& image);

// One line "0x%04X 0x%02X" per record. With `mark`, the addresses 0x0019 and those above 0x0100
// carry the direct-write mark (bit 15).
std::string VisibleText(std::span<const SEepromRecord> records, bool mark);
inline constexpr uint16_t kDirectWriteMark = 0x8000;

// The difference report of two byte images: one line "0x%04X: (0x%02X <==> 0x%02X)" per position
// where both hold a byte and the bytes differ; when the lengths differ, a last line
// "Length: (0x%X <==> 0x%X)". Empty when the images are equal.
std::string CompareReport(std::span<const uint8_t> first, std::span<const uint8_t> second);

// A position where two files differ, with the byte of each.
struct ByteDifference {
    uint64_t position = 0;
    uint8_t first = 0;
    uint8_t second = 0;
};

// The report of two files of which only the starts were read: a line per differing position of
// the starts (as above), then the line of `pastStarts`, the first difference beyond them when
// there is one, then the length line when the files' whole lengths differ. Empty only for files
// of equal length and equal bytes (the starts equal, no difference beyond them).
std::string CompareReport(std::span<const uint8_t> first, uint64_t firstLength,
                          std::span<const uint8_t> second, uint64_t secondLength,
                          std::optional<ByteDifference> pastStarts);

// Whether a text is a difference report as CompareReport writes it (CR LF or LF line ends): at
// least one line, and every line a position line or the length line, in upper-case hexadecimal.
bool IsCompareReport(std::string_view text);
// The longest report of two 1 MiB images: a line of at most 28 bytes per position, and two more.
inline constexpr std::size_t kMaxCompareReportBytes = 30 * 1024 * 1024;

// The values of a split file, one line "0x%02X" each (the number as read, at least two digits).
inline constexpr std::size_t kSplitChunkValues = 2048;
std::string HexValueLines(std::span<const uint32_t> values);

}  // namespace imagefiles
