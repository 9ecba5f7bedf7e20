/*
 * Converts between the byte forms of ".Dat", ".Bin" and text files and the in-memory records,
 * buffers and lines, working only on the spans it is given and touching no file or shared state.
 * ParseDat reads what SerializeDat writes for up to 8192 records, and TextFileLines reads back the
 * lines TextFileBytes wrote.
 */
#include "imagefiles/image_formats.h"

#include <algorithm>
#include <cstring>

namespace imagefiles {
namespace {

constexpr unsigned kByteBits = 8;
constexpr uint8_t kByteMask = 0xFF;
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

}  // namespace

DatParse ParseDat(std::span<const uint8_t> bytes, std::span<SEepromRecord, kMaxRecords> records) {
    DatParse result;
    if (bytes.size() < kDatCountBytes)
        return result;
    // Low byte first: bytes 0x05 0x00 give a count of 5, which needs 15 record bytes after the two
    // count bytes.
    result.count = bytes[0] | (bytes[1] << kByteBits);
    if (static_cast<std::size_t>(result.count) > kMaxRecords) {
        result.status = DatStatus::CountTooLarge;
        return result;
    }
    const std::size_t recordBytes = kDatRecordBytes * static_cast<std::size_t>(result.count);
    // The subtraction cannot wrap, since the size check above guaranteed the two count bytes.
    if (bytes.size() - kDatCountBytes < recordBytes) {
        result.status = DatStatus::Truncated;
        return result;
    }
    if (recordBytes > 0)
        std::memcpy(records.data(), bytes.data() + kDatCountBytes, recordBytes);
    result.status = DatStatus::Loaded;
    return result;
}

std::vector<uint8_t> SerializeDat(std::span<const SEepromRecord> records) {
    // Longer input is cut to 8192 records, so the count always fits two bytes: 8192 is written as
    // 0x00 0x20.
    records = records.first(std::min(records.size(), kMaxRecords));
    std::vector<uint8_t> bytes(kDatCountBytes + kDatRecordBytes * records.size());
    bytes[0] = static_cast<uint8_t>(records.size() & kByteMask);
    bytes[1] = static_cast<uint8_t>(records.size() >> kByteBits);
    if (!records.empty())
        std::memcpy(bytes.data() + kDatCountBytes, records.data(), records.size_bytes());
    return bytes;
}

int BinToRecords(std::span<const uint8_t> bytes, ImageBuffer& image, RecordList& list) {
    // The image holds 8192 bytes, equal to kMaxRecords, so every index below count is also a valid
    // record index.
    const std::size_t count = std::min(bytes.size(), image.size());
    if (count == 0)
        return 0;
    std::copy_n(bytes.begin(), count, image.begin());
    for (std::size_t i = 0; i < count; ++i) {
        list.Records[i] = SEepromRecord::At(static_cast<uint16_t>(i), image[i]);
    }
    list.Count = static_cast<int>(count);
    return list.Count;
}

BinLoad PlaceBinImage(std::span<const uint8_t> bytes, bool more, std::span<uint8_t> buffer,
                      std::size_t maxBytes) {
    BinLoad load;
    // An empty read with more of the file pending is refused as too long, not reported as empty.
    if (bytes.empty() && !more)
        return load;
    if (more || bytes.size() > maxBytes || bytes.size() > buffer.size()) {
        load.status = BinStatus::TooLong;
        return load;
    }
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    load.status = BinStatus::Loaded;
    load.count = bytes.size();
    return load;
}

std::vector<uint8_t> TextFileBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    // Each line feed gains one byte: "a\nb" becomes 'a', CR, LF, 'b', four bytes.
    bytes.reserve(text.size() +
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), kLineFeed)));
    for (const char c : text) {
        if (c == kLineFeed)
            bytes.push_back(static_cast<uint8_t>(kCarriageReturn));
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

std::string_view TextBeforeEndMark(std::string_view text) {
    return text.substr(0, text.find(kTextEndMark));
}

std::vector<std::string> TextFileLines(std::span<const uint8_t> bytes) {
    std::vector<std::string> lines;
    const std::string_view text = TextBeforeEndMark(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(kLineFeed, start);
        // The next start is fixed before end is pulled back over a CR, so "a\r\nb" yields "a" then
        // "b".
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        else if (end > start && text[end - 1] == kCarriageReturn)
            --end;
        lines.emplace_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}

}  // namespace imagefiles
