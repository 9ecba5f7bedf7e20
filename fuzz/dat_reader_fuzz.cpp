// The ".Dat" reader on any bytes: loads only within the list, and what it loads writes back as
// the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "imagefiles/image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace imagefiles;
    static RecordArray records;
    const std::span<const uint8_t> bytes(data, size);
    const DatParse parse = ParseDat(bytes, records);
    if (parse.status != DatStatus::Loaded)
        return 0;
    if (parse.count < 0 || static_cast<std::size_t>(parse.count) > kMaxRecords)
        std::abort();
    const std::vector<uint8_t> written =
        SerializeDat(std::span(records).first(static_cast<std::size_t>(parse.count)));
    if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)
        std::abort();
    return 0;
}
