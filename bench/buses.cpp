/*
 * Builds the buses the benchmarks run against: a SimBus with plain devices attached, or the hidraw
 * bus reading a sysfs fixture tree filled with other makers' keyboards and mice. TestBusOptions
 * choose whether the bus can watch for new nodes and, on hidraw, what performs the feature-report
 * requests. AddControllerNodes later plugs the controller into the same tree, and ProcessBus makes
 * a built bus the process bus while it lives.
 */
#include "bench/buses.h"

#include <cstdio>
#include <string>

#include "bench/other_devices.h"
#include "bench/sim_devices.h"
#include "platform/hidraw/inotify_nodes.h"
#include "platform/hidraw_bus.h"
#include "tests/support/hid_descriptors.h"

namespace bench {
namespace {

// Other devices fill ports 1 to 8 of one hub before the next hub is used.
constexpr int kPortsPerHub = 8;

constexpr uint16_t kControllerVendor = 0x1A2B;
constexpr uint16_t kControllerProduct = 0x0331;
constexpr uint16_t kControllerChip = 0x3301;
constexpr int kControllerInterfaces = 2;

// Hex fields, e.g. vendor 0x1A2B, product 0x0331, sequence 0x100 give "0003:1A2B:0331.0100".
std::string HidName(uint16_t vendor, uint16_t product, int sequence) {
    char text[32];
    std::snprintf(text, sizeof text, "0003:%04X:%04X.%04X", vendor, product,
                  static_cast<unsigned>(sequence));
    return text;
}

// One USB device per interface, on the ports of hubs behind root port 1: "1-1.1", "1-1.2", ...
void AddPlainNodes(hidraw_test::SysfsTree& tree, int count) {
    namespace other = other_device;
    for (int i = 0; i < count; ++i) {
        const bool mouse = other::IsMouse(i);
        const auto product = static_cast<uint16_t>(other::kFirstProduct + i);
        // Device i sits on hub 1 + i / 8, port 1 + i % 8: i = 9 gives "1-2.2".
        const std::string port = "1-" + std::to_string(1 + i / kPortsPerHub) + "." +
                                 std::to_string(1 + i % kPortsPerHub);
        const char* name = mouse ? other::kMouseName : other::kKeyboardName;
        const auto usb = tree.AddUsbDevice(
            {port, other::kVendor, product, other::kVersion, 1, name, other::kMaker});
        // Each device has interface 0 only, node number i and sequence i + 1, so the nodes run
        // from 0 to count - 1.
        tree.AddHidNode(tree.AddUsbInterface(usb, 0), HidName(other::kVendor, product, i + 1), i,
                        mouse ? hidraw_test::kBootMouse : hidraw_test::kBootKeyboard,
                        hidraw_test::UsbUevent(other::kVendor, product, name));
    }
}

}  // namespace

// Only the exact lowercase names match; anything else gives no value.
std::optional<BusKind> ParseBusKind(std::string_view text) {
    if (text == "sim")
        return BusKind::Sim;
    if (text == "hidraw")
        return BusKind::Hidraw;
    return std::nullopt;
}

std::string_view BusName(BusKind kind) {
    return kind == BusKind::Sim ? "sim" : "hidraw";
}

TestBus MakeTestBus(BusKind kind, int others, const TestBusOptions& busOptions) {
    TestBus result;
    if (kind == BusKind::Sim) {
        result.sim = std::make_shared<platform::SimBus>();
        // Without watching, the SimBus's watch fails, so a waiting window polls instead.
        result.sim->SetWatchFails(!busOptions.watches);
        AttachPlainDevices(*result.sim, others);
        result.bus = result.sim;
        return result;
    }
    result.tree = std::make_unique<hidraw_test::SysfsTree>();
    AddPlainNodes(*result.tree, others);
    platform::HidrawOptions options;
    // The bus reads the fixture's sys and dev folders instead of the system's.
    options.sysRoot = result.tree->Sys().string();
    options.devRoot = result.tree->Dev().string();
    options.featureIoctl = busOptions.featureIoctl;
    if (busOptions.watches) {
        // Set only when watching; each call makes a new inotify source on a copy of the dev path.
        options.eventSource = [dev = result.tree->Dev()] {
            return platform::hidraw::MakeInotifyNodeEventSource(dev);
        };
    }
    result.bus = platform::MakeHidrawBus(options);
    return result;
}

std::vector<std::filesystem::path> AddControllerNodes(hidraw_test::SysfsTree& tree, int firstNode) {
    const auto usb =
        tree.AddUsbDevice({"2-1", kControllerVendor, kControllerProduct, kControllerChip,
                           kControllerInterfaces, "Ostrel Gaming Mouse", "Ostrel"});
    const std::string uevent =
        hidraw_test::UsbUevent(kControllerVendor, kControllerProduct, "Ostrel Gaming Mouse");
    // Both interfaces share one uevent; sequences 0x100 and 0x101 keep their folder names apart
    // from the other devices', on port "2-1".
    return {tree.AddHidNode(tree.AddUsbInterface(usb, 0),
                            HidName(kControllerVendor, kControllerProduct, 0x100), firstNode,
                            hidraw_test::kBootMouse, uevent),
            tree.AddHidNode(tree.AddUsbInterface(usb, 1),
                            HidName(kControllerVendor, kControllerProduct, 0x101), firstNode + 1,
                            hidraw_test::GamingMouseInterface(), uevent)};
}

ProcessBus::ProcessBus(std::shared_ptr<platform::HidBus> bus) {
    platform::InstallHidBus(std::move(bus));
}

ProcessBus::~ProcessBus() {
    platform::InstallHidBus(nullptr);
}

}  // namespace bench
