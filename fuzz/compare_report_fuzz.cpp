// The check that tells an earlier difference report from any other file of its name, on any
// bytes: it ends on every text, and every report that CompareReport writes (with CR LF line ends
// as on disk, or LF) passes it. The first byte chooses where the rest splits into two images.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imagefiles/exports.h"
#include "imagefiles/image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace imagefiles;
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    IsCompareReport(whole);
    if (size == 0)
        return 0;
    const std::span<const uint8_t> images(data + 1, size - 1);
    const std::size_t cut = std::min<std::size_t>(data[0], images.size());
    const std::span<const uint8_t> first = images.first(cut);
    const std::span<const uint8_t> second = images.subspan(cut);
    const std::string report = CompareReport(first, second);
    const bool equal = std::equal(first.begin(), first.end(), second.begin(), second.end());
    if (report.empty() != equal)
        std::abort();
    if (equal)
        return 0;
    const std::vector<uint8_t> onDisk = TextFileBytes(report);
    const std::string_view written(reinterpret_cast<const char*>(onDisk.data()), onDisk.size());
    if (!IsCompareReport(report) || !IsCompareReport(written))
        std::abort();
    return 0;
}
