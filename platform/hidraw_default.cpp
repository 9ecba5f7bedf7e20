// Linked only into what is built for real devices (libostrelhid.so): the hidraw bus becomes the
// bus that the device table uses when the program installs none. The test programs and the demo
// never link this file, so a test that installs no bus reaches no device.
//
// OSTREL_SYSFS_ROOT and OSTREL_DEV_ROOT, when set, take the place of /sys and /dev, so that a
// test runs a program built on the library against a fixture tree; OSTREL_HWDB_ROOT takes the place
// of / for the device descriptions written into the udev hardware database. Watches use the udev
// monitor.
#include <cstdlib>
#include <string>

#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"

namespace platform {
namespace {

constexpr const char* kHwdbRootVariable = "OSTREL_HWDB_ROOT";
constexpr const char* kSystemRoot = "/";

void TakeRoot(const char* variable, std::string& root) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
        root = value;
}

std::shared_ptr<HidBus> MakeDefaultHidrawBus() {
    HidrawOptions options = HidrawOptionsFromEnvironment();
    options.eventSource = [] { return hidraw::MakeUdevNodeEventSource(); };
    return MakeHidrawBus(std::move(options));
}

[[maybe_unused]] const bool g_hidrawChosen = [] {
    SetDefaultHidBusFactory(&MakeDefaultHidrawBus);
    std::string descriptions = kSystemRoot;
    TakeRoot(kHwdbRootVariable, descriptions);
    SetDescriptionRoot(descriptions);
    return true;
}();

}  // namespace
}  // namespace platform
