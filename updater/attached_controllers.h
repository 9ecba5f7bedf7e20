// The supported controllers attached now, one record per controller: the device table's entries
// of the supported chips, grouped by the USB port their device hangs on. Every interface of one
// controller shares its port, and a controller keeps it when it restarts (into its boot loader
// and back), so the port names a controller on a production line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/hid_client.h"

namespace updater {

// The chip ids that the updater writes: the controller's application (0x3301) and its boot
// loader (0x3300), in the order the window's supported-chip list shows them.
inline constexpr std::array<uint16_t, 2> kSupportedChipIds{0x3300, 0x3301};

// One interface of a controller as the device table lists it.
struct ControllerEntry {
    std::u16string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t chipId = 0;  // the HID version number
};

struct AttachedController {
    std::string port;                      // PortOfPath of its interfaces
    std::vector<ControllerEntry> entries;  // in table order; never empty
    std::u16string product;                // of the first entry; empty when unreadable
    std::u16string manufacturer;

    const ControllerEntry& First() const { return entries.front(); }
};

// The port of an interface path: its device instance without the port character, "1-3.4" for
// "\\?\hid#vid_1a2b&pid_0331&mi_00#4&1-3.4&0000#{...}". Empty when the path has no instance.
std::string PortOfPath(std::u16string_view path);

// Builds the table anew with the supported chip ids over every HID interface (as the window's
// polling does) and groups its entries by port, in the order of each port's first entry. Entries
// without a port are left out.
std::vector<AttachedController> ListAttachedControllers(CHidClient& table);

}  // namespace updater
