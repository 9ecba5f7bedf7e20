// Linked only into what is built for real devices (libostrelhid.so): the hidraw bus becomes the
// bus that the device table uses when the program installs none. The test programs and the demo
// never link this file, so a test that installs no bus reaches no device.
//
// OSTREL_SYSFS_ROOT and OSTREL_DEV_ROOT, when set, take the place of /sys and /dev, so that a
// test runs a program built on the library against a fixture tree.
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"

namespace platform {
namespace {

std::shared_ptr<HidBus> MakeDefaultHidrawBus() {
    return MakeHidrawBus(HidrawOptionsFromEnvironment());
}

[[maybe_unused]] const bool g_hidrawChosen = [] {
    SetDefaultHidBusFactory(&MakeDefaultHidrawBus);
    return true;
}();

}  // namespace
}  // namespace platform
