// The HID report-descriptor parser on any bytes: it either refuses or gives a bounded list of
// collections whose report ids are 1 to 255 without repeats.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hidraw/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace platform::hidraw;
    const auto collections = ParseTopLevelCollections(std::span(data, size));
    if (collections.size() > kMaxTopLevelCollections)
        std::abort();
    for (const TopLevelCollection& collection : collections) {
        auto ids = collection.reportIds;
        if (std::count(ids.begin(), ids.end(), 0) != 0)
            std::abort();
        std::sort(ids.begin(), ids.end());
        if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
            std::abort();
    }
    return 0;
}
