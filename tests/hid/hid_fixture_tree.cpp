// hid_fixture_tree FOLDER: lays out FOLDER/sys and FOLDER/dev as the kernel and udev would for two
// USB devices, for the installed-library test (tests/hid/install_example_test.cmake), which runs
// programs built on libostrelhid.so against it with OSTREL_SYSFS_ROOT and OSTREL_DEV_ROOT:
//
//   1-3.4  the controller 1A2B:00C3, chip 3301: interface 0 a keyboard (hidraw4), interface 1 the
//          gaming mouse's four collections (hidraw5): mouse, consumer control, the vendor
//          collection with feature report 3, the large-report collection.
//   1-4    the partner product 1A2C:C031, a boot mouse (hidraw6).
//
// Six HID interfaces in all, listed in this order. The device nodes are plain files: the test's
// shim (fixture_node_shim.c) answers their feature-report requests.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tests/support/hid_descriptors.h"
#include "tests/support/sysfs_tree.h"

namespace {

namespace fs = std::filesystem;

void Build(hidraw_test::SysfsTree& tree) {
    const fs::path controller =
        tree.AddUsbDevice({"1-3.4", 0x1A2B, 0x00C3, 0x3301, 2, "Gaming Mouse", "Maker"});
    const std::string controllerUevent =
        hidraw_test::UsbUevent(0x1A2B, 0x00C3, "Maker Gaming Mouse");
    tree.AddHidNode(tree.AddUsbInterface(controller, 0), "0003:1A2B:00C3.0004", 4,
                    hidraw_test::kBootKeyboard, controllerUevent);
    tree.AddHidNode(tree.AddUsbInterface(controller, 1), "0003:1A2B:00C3.0005", 5,
                    hidraw_test::GamingMouseInterface(), controllerUevent);

    const fs::path partner =
        tree.AddUsbDevice({"1-4", 0x1A2C, 0xC031, 0x0100, 1, "Gaming Mosue", "Corvane"});
    tree.AddHidNode(tree.AddUsbInterface(partner, 0), "0003:1A2C:C031.0006", 6,
                    hidraw_test::kBootMouse,
                    hidraw_test::UsbUevent(0x1A2C, 0xC031, "Corvane Gaming Mosue"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hid_fixture_tree FOLDER\n");
        return 2;
    }
    try {
        hidraw_test::SysfsTree tree;
        Build(tree);
        const fs::path target = argv[1];
        fs::create_directories(target);
        const auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
        fs::copy(tree.Sys(), target / "sys", options);
        fs::copy(tree.Dev(), target / "dev", options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hid_fixture_tree: %s\n", e.what());
        return 1;
    }
    return 0;
}
