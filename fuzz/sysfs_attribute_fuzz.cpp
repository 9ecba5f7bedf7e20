// The sysfs attribute readers on any bytes: the text of an attribute file and the numbers read
// from it (ids in hexadecimal, counts in decimal).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/hidraw/sysfs_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace platform::hidraw;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string text = AttributeText(raw);
    if (text.size() > raw.size() || raw.compare(0, text.size(), text) != 0)
        std::abort();
    if (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
        std::abort();
    for (const int base : {16, 10}) {
        (void)ParseIdAttribute(text, base);
        (void)ParseIdAttribute(raw, base);
    }
    return 0;
}
