// The buses the benchmarks poll: a SimBus, or the hidraw bus over a sysfs fixture tree, each with a
// number of other makers' HID interfaces present (one top-level collection per device).
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/hid_bus.h"
#include "platform/simbus.h"
#include "tests/support/sysfs_tree.h"

namespace bench {

enum class BusKind { Sim, Hidraw };

std::optional<BusKind> ParseBusKind(std::string_view text);
std::string_view BusName(BusKind kind);

// A bus with its fixture. The tree (hidraw only) lives as long as the bus.
struct TestBus {
    std::unique_ptr<hidraw_test::SysfsTree> tree;  // hidraw only
    std::shared_ptr<platform::SimBus> sim;         // SimBus only
    std::shared_ptr<platform::HidBus> bus;
};

// `others` interfaces of other makers' devices, none with a supported chip id.
TestBus MakeTestBus(BusKind kind, int others);

// Adds, to a hidraw fixture tree, a controller with chip id 0x3301 on its own port: the mouse
// interface that takes the command report and the interface with the keyboard, consumer,
// vendor and large-report collections.
void AddControllerNodes(hidraw_test::SysfsTree& tree, int firstNode);

// Installs a bus as the process bus for its lifetime; afterwards the process gets the default.
class ProcessBus {
  public:
    explicit ProcessBus(std::shared_ptr<platform::HidBus> bus);
    ~ProcessBus();
    ProcessBus(const ProcessBus&) = delete;
    ProcessBus& operator=(const ProcessBus&) = delete;
};

}  // namespace bench
