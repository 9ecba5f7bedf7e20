// The uevent reader on any bytes: KEY=value lines, and the HID_ID value in them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/hidraw/sysfs_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace platform::hidraw;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const auto values = ParseUevent(AttributeText(raw));
    for (const auto& [key, value] : values) {
        if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos)
            std::abort();
    }
    if (auto id = values.find("HID_ID"); id != values.end())
        (void)ParseHidIdValue(id->second);
    (void)ParseHidIdValue(raw);
    return 0;
}
