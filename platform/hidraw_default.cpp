// Linked only into what is built for real devices (libostrelhid.so): the hidraw bus becomes the
// bus that the device table uses when the program installs none. The test programs and the demo
// never link this file, so a test that installs no bus reaches no device.
//
// OSTREL_SYSFS_ROOT and OSTREL_DEV_ROOT, when set, take the place of /sys and /dev, so that a
// test runs a program built on the library against a fixture tree; they are read when the bus is
// made, at the first use of the library. OSTREL_HWDB_ROOT takes the place of / for the device
// descriptions written into the udev hardware database; it is read at every write, so a program
// may set all three in main. All three are read with secure_getenv: a set-user-id or
// set-group-id program ignores them. Watches use the udev monitor, or the device folder where no
// udev daemon runs (OSTREL_DEVICE_EVENTS may choose: docs/hidraw.md).
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"

namespace platform {
namespace {

constexpr const char* kHwdbRootVariable = "OSTREL_HWDB_ROOT";
constexpr const char* kSystemRoot = "/";

// Read at every write of a description, never kept.
std::optional<std::filesystem::path> DescriptionRootFromEnvironment() {
    const char* value = ::secure_getenv(kHwdbRootVariable);
    if (value != nullptr && *value != '\0')
        return std::filesystem::path(value);
    return std::filesystem::path(kSystemRoot);
}

std::shared_ptr<HidBus> MakeDefaultHidrawBus() {
    HidrawOptions options = HidrawOptionsFromEnvironment();
    options.eventSource = hidraw::NodeEventSourcesFor(options.sysRoot, options.devRoot);
    return MakeHidrawBus(std::move(options));
}

[[maybe_unused]] const bool g_hidrawChosen = [] {
    SetDefaultHidBusFactory(&MakeDefaultHidrawBus);
    SetDefaultDescriptionRootSource(&DescriptionRootFromEnvironment);
    return true;
}();

}  // namespace
}  // namespace platform
