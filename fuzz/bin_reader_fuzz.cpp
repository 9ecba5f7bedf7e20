// The ".Bin" readers on any bytes: the first two bytes choose the caller's maximum, the rest is the
// file. Nothing may be placed past the maximum, and records mirror the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imagefiles/image_formats.h"

namespace {
constexpr uint8_t kGuard = 0xA5;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace imagefiles;
    if (size < 2)
        return 0;
    const std::size_t maxBytes = (data[0] | (data[1] << 8)) % (2 * kImageBufferBytes) + 1;
    const std::span<const uint8_t> file(data + 2, size - 2);
    const bool more = file.size() > maxBytes;
    const std::span<const uint8_t> start = file.first(more ? maxBytes : file.size());

    std::vector<uint8_t> buffer(maxBytes + 1, kGuard);
    const BinLoad load = PlaceBinImage(start, more, std::span(buffer).first(maxBytes), maxBytes);
    if (buffer[maxBytes] != kGuard || load.count > maxBytes)
        std::abort();
    if ((load.status == BinStatus::Loaded) != (!file.empty() && file.size() <= maxBytes))
        std::abort();

    static ImageBuffer image;
    static RecordList list;
    const int count = BinToRecords(file, image, list);
    if (count < 0 || static_cast<std::size_t>(count) > kImageBufferBytes)
        std::abort();
    for (int i = 0; i < count; ++i) {
        const SEepromRecord& record = list.Records[static_cast<std::size_t>(i)];
        if (record.Address() != i || record.Value != file[static_cast<std::size_t>(i)])
            std::abort();
    }
    return 0;
}
