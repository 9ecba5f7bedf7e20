// The buses the benchmarks poll: a SimBus, or the hidraw bus over a sysfs fixture tree, each with a
// number of other makers' HID interfaces present (one top-level collection per device).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

struct TestBusOptions {
    // The bus can watch: SimBus's events, or an inotify watch of the tree's device folder.
    // False: it cannot, and a waiting window polls.
    bool watches = true;
    // hidraw only: performs the feature-report requests on the tree's nodes (plain files, on
    // which ioctl(2) fails). Empty: ioctl(2).
    std::function<int(int fd, unsigned long request, uint8_t* buffer)> featureIoctl;
};

// `others` interfaces of other makers' devices, none with a supported chip id.
TestBus MakeTestBus(BusKind kind, int others, const TestBusOptions& options = {});

// Adds, to a hidraw fixture tree, a controller with chip id 0x3301 on its own port: the mouse
// interface that takes the command report and the interface with the keyboard, consumer,
// vendor and large-report collections. Gives the two HID device folders (relative to sys/),
// for RemoveHidNode with firstNode and firstNode + 1.
std::vector<std::filesystem::path> AddControllerNodes(hidraw_test::SysfsTree& tree, int firstNode);

// Installs a bus as the process bus for its lifetime; afterwards the process gets the default.
class ProcessBus {
  public:
    explicit ProcessBus(std::shared_ptr<platform::HidBus> bus);
    ~ProcessBus();
    ProcessBus(const ProcessBus&) = delete;
    ProcessBus& operator=(const ProcessBus&) = delete;
};

}  // namespace bench
