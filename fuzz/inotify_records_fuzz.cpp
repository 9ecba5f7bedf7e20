// The records of an inotify read of the device folder on any bytes: every event names a node
// that the bytes hold, with an action of the two the reader gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hidraw/inotify_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto batch = platform::hidraw::ParseInotifyRecords(std::span<const uint8_t>(data, size));
    std::size_t nameBytes = 0;
    for (const auto& event : batch.events) {
        if (event.sysname.empty() || event.sysname.find('\0') != std::string::npos)
            std::abort();
        if (event.action != "add" && event.action != "remove")
            std::abort();
        nameBytes += event.sysname.size();
    }
    if (nameBytes > size)
        std::abort();
    return 0;
}
