// Every test program stops the moment it reaches this machine's hidraw nodes: the ways a test
// could get there (the hidraw bus on its real roots, the device table on the default bus, plain
// file calls) end the program before the call reaches the system. Fixture trees and other files
// pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ostrel/hid_client.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "tests/support/sysfs_tree.h"

namespace {

namespace fs = std::filesystem;
using platform::InterfaceClass;
using platform::OpenMode;

constexpr const char* kStopped = "reached this machine's HID devices";
constexpr const char16_t* kSomePath =
    u"\\\\?\\hid#vid_1a2b&pid_0331&mi_00#2&1-2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

TEST(HidrawGuardDeathTest, ReachingTheRealNodesStopsTheTestProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Way {
        const char* name;
        std::function<void()> reach;
    };
    const Way ways[] = {
        {"the hidraw bus listing on /sys",
         [] { platform::MakeHidrawBus()->ListInterfaces(InterfaceClass::Hid); }},
        {"the hidraw bus opening a path for reports",
         [] { platform::MakeHidrawBus()->Open(kSomePath, OpenMode::Write); }},
        {"open(2) of a device node", [] { ::open("/dev/hidraw0", O_RDWR | O_CLOEXEC); }},
        {"a stream on the class folder",
         [] { std::ifstream in("/sys/class/hidraw/hidraw0/device/uevent"); }},
        {"a directory listing of the class folder",
         [] {
             std::error_code ec;
             fs::directory_iterator it("/sys/class/hidraw", ec);
         }},
        {"a look at a node's existence",
         [] {
             std::error_code ec;
             (void)fs::exists("/dev/hidraw3", ec);
         }},
        {"the node folder below its USB interface",
         [] {
             std::ifstream in(
                 "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/"
                 "0003:1A2B:0331.0001/hidraw/hidraw0/dev");
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_DEATH(way.reach(), kStopped);
    }
}

TEST(HidrawGuard, FixtureTreesAndOtherFilesPass) {
    hidraw_test::SysfsTree tree;
    platform::HidrawOptions options;
    options.sysRoot = tree.Sys().string();
    options.devRoot = tree.Dev().string();
    auto paths = platform::MakeHidrawBus(options)->ListInterfaces(InterfaceClass::Hid);
    ASSERT_TRUE(paths.has_value());
    EXPECT_TRUE(paths->empty());

    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(null, 0);
    if (null >= 0)
        ::close(null);
    std::error_code ec;
    (void)fs::exists("/sys/class", ec);  // other sysfs folders are no device of ours
}

// A test program that installs no bus has none: the device table says its libraries are not
// ready and reaches nothing, instead of falling back to this machine's devices.
TEST(HidrawGuard, ATestProgramHasNoBusUntilItInstallsOne) {
    platform::InstallHidBus(nullptr);
    EXPECT_EQ(platform::CurrentHidBus(), nullptr);
    auto table = std::make_unique<CHidClient>();
    EXPECT_EQ(table->LibrariesReady, 0);
    EXPECT_EQ(table->CreateDeviceTable(0, 0, false), 0);
}

}  // namespace
