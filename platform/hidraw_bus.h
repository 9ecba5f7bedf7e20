// The Linux hidraw backend of HidBus.
//
// Every top-level collection of a hidraw node's report descriptor is one interface with a stable
// path (see platform/hidraw/interface_path.h); the path is resolved to the current /dev/hidrawN at
// every open, so it survives the device's re-enumeration on the same USB port. Listing and query
// opens read sysfs only; feature and input reports go through the node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/hid_bus.h"
#include "platform/hidraw/node_events.h"

namespace platform {

struct HidrawOptions {
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    // Opens a device node as open(2) does (-1 and errno on failure). Empty: open(2).
    std::function<int(const std::string& node, int flags)> openNode;
    // Receives the one-line notice of a refused open. Empty: the line goes to stderr.
    std::function<void(const std::string& line)> warn;
    // The absolute path of the udev rule installed with the program, which the notice then names
    // (udev has only to apply it). Empty: the notice asks to install the rule into
    // /etc/udev/rules.d.
    std::string installedUdevRule;
    // Performs a feature-report request (HIDIOCSFEATURE / HIDIOCGFEATURE) on an open node as
    // ioctl(2) does: the number of bytes moved, or -1 and errno. Empty: ioctl(2).
    std::function<int(int fd, unsigned long request, uint8_t* buffer)> featureIoctl;
    // Starts a source of node events for each watch. Empty: the bus cannot watch (Watch gives
    // nothing); libostrelhid.so gives the udev monitor.
    hidraw::NodeEventSourceFactory eventSource;
};

// The options with OSTREL_SYSFS_ROOT and OSTREL_DEV_ROOT, when set, in place of /sys and /dev: a
// program built on the bus then runs against a fixture tree (tests, benchmarks).
HidrawOptions HidrawOptionsFromEnvironment();

// The udev rule that gives the desktop user access to the controllers' nodes.
inline constexpr const char* kUdevRuleName = "70-ostrel-controller.rules";

// The bus over /sys/class/hidraw and /dev/hidrawN.
std::shared_ptr<HidBus> MakeHidrawBus();
std::shared_ptr<HidBus> MakeHidrawBus(HidrawOptions options);

}  // namespace platform
