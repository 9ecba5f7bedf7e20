// The ".Dat" and ".Bin" image files and the text-file line ends, on bytes: what the file-level
// operations (image_files.h) read and write, callable on raw bytes for tests and fuzzing.
//
// ".Dat": a 16-bit record count N, low byte first (0 to 8192), then N three-byte records; no
// signature, version or checksum. A written file is exactly 2 + 3N bytes; a reader ignores what
// follows the last record.
// ".Bin": the image bytes and nothing else.
// Text files: ASCII, each "\n" written as CR LF; readers take lines ending in CR LF or LF alone.
// A text ends at a DOS end-of-file mark (0x1A), as old editors ended their files: nothing after
// it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imagefiles/image_records.h"

namespace imagefiles {

inline constexpr std::size_t kDatCountBytes = 2;
inline constexpr std::size_t kDatRecordBytes = sizeof(SEepromRecord);
// The longest ".Dat" file a reader needs to look at: count and 8192 records.
inline constexpr std::size_t kMaxDatBytes = kDatCountBytes + kDatRecordBytes * kMaxRecords;

enum class DatStatus {
    Loaded,
    TooShort,       // fewer than the 2 count bytes
    CountTooLarge,  // a count above 8192
    Truncated,      // fewer than 3N bytes of records
};

struct DatParse {
    DatStatus status = DatStatus::TooShort;
    int count = 0;  // the count the file gives (also when refused)
};

// Reads a ".Dat" file's bytes into the records. The records are written only when the whole file
// is good (status Loaded), and then only the first `count` of them.
DatParse ParseDat(std::span<const uint8_t> bytes, std::span<SEepromRecord, kMaxRecords> records);

// The ".Dat" file of the records: count and records, 2 + 3N bytes. At most kMaxRecords records.
std::vector<uint8_t> SerializeDat(std::span<const SEepromRecord> records);

// Turns the first 8192 bytes of a ".Bin" file into the image (only as many bytes as there are)
// and the list: record i has address i and value byte i. Returns the count, 0 for no bytes (the
// image and list are then unchanged).
int BinToRecords(std::span<const uint8_t> bytes, ImageBuffer& image, RecordList& list);

enum class BinStatus { Loaded, Empty, TooLong };

struct BinLoad {
    BinStatus status = BinStatus::Empty;
    std::size_t count = 0;  // bytes placed in the buffer
};

// Places a ".Bin" file of 1 to maxBytes bytes at the start of the buffer (which must hold
// maxBytes). `more` says that the file went on past the bytes given. Nothing is placed for an
// empty file or one longer than maxBytes; the buffer's other bytes keep what they held.
BinLoad PlaceBinImage(std::span<const uint8_t> bytes, bool more, std::span<uint8_t> buffer,
                      std::size_t maxBytes);

// The DOS end-of-file mark, and the text before the first one (the whole text without one).
inline constexpr char kTextEndMark = 0x1A;
std::string_view TextBeforeEndMark(std::string_view text);

// A text as it is written to a file: every "\n" becomes CR LF.
std::vector<uint8_t> TextFileBytes(std::string_view text);

// The lines of a text file up to its end mark, each without its line end (CR LF or LF). A last
// line without a line end counts; an empty file has no lines.
std::vector<std::string> TextFileLines(std::span<const uint8_t> bytes);

}  // namespace imagefiles
