// The readers of what udev and the interface paths tell the HID library: a node event (action and
// node name) and the port digit and instance name of an interface path. Input: the action, a line
// end, the node name, a line end, then the path as UTF-16 (two bytes per unit, low byte first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hid/hid_client_internal.h"
#include "platform/hidraw/node_events.h"

namespace {

std::string_view NextLine(std::string_view& rest) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

constexpr int kLowestPort = -48;  // the terminator after the second '#'
constexpr int kHighestPort = 0xFFFF - '0';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view action = NextLine(rest);
    std::string_view sysname = NextLine(rest);
    if (auto change = platform::hidraw::ParseNodeEvent(action, sysname)) {
        // A node event names exactly one node, as "hidraw" and its number in decimal.
        if ("hidraw" + std::to_string(change->number) != sysname)
            std::abort();
    }
    std::u16string path;
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
        path += static_cast<char16_t>(static_cast<uint8_t>(rest[i]) |
                                      (static_cast<uint8_t>(rest[i + 1]) << 8));
    }
    int port = ostrel::hid::PortNumberOfPath(path);
    if (port != -1 && (port < kLowestPort || port > kHighestPort))
        std::abort();
    for (bool usb : {false, true}) {
        auto instance = ostrel::hid::InstanceOfPath(path, usb);
        if (instance && (instance->empty() || instance->find(u'#') != std::u16string::npos))
            std::abort();
    }
    return 0;
}
