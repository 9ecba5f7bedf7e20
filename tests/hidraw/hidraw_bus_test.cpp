// The hidraw bus against sysfs trees built in a temporary folder, modelled on real layouts: paths,
// attributes and strings without touching any node, one interface per collection, devices without
// a USB parent, refused opens, and paths that survive re-enumeration.
#include "platform/hidraw_bus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/hid_descriptors.h"
#include "tests/support/sysfs_tree.h"

namespace {

namespace fs = std::filesystem;
using hidraw_test::kPci;
using hidraw_test::SysfsTree;
using hidraw_test::UsbUevent;
using platform::HidAttributes;
using platform::HidCaps;
using platform::InterfaceClass;
using platform::OpenMode;

const std::u16string kHidClass = u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kMouseClass = u"#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
const std::u16string kKeyboardClass = u"#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";

// Records the nodes that were opened and answers as told.
struct Opener {
    std::vector<std::string> opened;
    int failWith = 0;  // errno to fail with; 0: really open
    std::function<int(const std::string&, int)> Function() {
        return [this](const std::string& node, int flags) {
            opened.push_back(node);
            if (failWith != 0) {
                errno = failWith;
                return -1;
            }
            return ::open(node.c_str(), flags);
        };
    }
};

class HidrawBusTest : public testing::Test {
  protected:
    std::shared_ptr<platform::HidBus> MakeBus() { return MakeBus(tree_); }

    std::shared_ptr<platform::HidBus> MakeBus(const SysfsTree& tree,
                                              const std::string& installedUdevRule = "") {
        platform::HidrawOptions options;
        options.installedUdevRule = installedUdevRule;
        options.sysRoot = tree.Sys().string();
        options.devRoot = tree.Dev().string();
        options.openNode = opener_.Function();
        options.warn = [this](const std::string& line) { warnings_.push_back(line); };
        return platform::MakeHidrawBus(options);
    }

    std::vector<std::u16string> List(platform::HidBus& bus, InterfaceClass cls) {
        auto paths = bus.ListInterfaces(cls);
        EXPECT_TRUE(paths.has_value());
        return paths.value_or(std::vector<std::u16string>{});
    }

    // A plain mouse on port 2 of the root hub, as hidraw0.
    fs::path AddPlainMouse(int node = 0, const std::string& hidName = "0003:046D:C077.0001",
                           const std::string& port = "1-2") {
        fs::path usb =
            tree_.AddUsbDevice({port, 0x046D, 0xC077, 0x7200, 1, "USB Optical Mouse", "Logitech"});
        fs::path ifc = tree_.AddUsbInterface(usb, 0);
        return tree_.AddHidNode(ifc, hidName, node, hidraw_test::kBootMouse,
                                UsbUevent(0x046D, 0xC077, "Logitech USB Optical Mouse"));
    }

    SysfsTree tree_;
    Opener opener_;
    std::vector<std::string> warnings_;
};

const std::u16string kPlainMouse = u"\\\\?\\hid#vid_046d&pid_c077#2&1-2&0000";

TEST_F(HidrawBusTest, AOneInterfaceUsbMouse) {
    AddPlainMouse();
    auto bus = MakeBus();
    EXPECT_EQ(List(*bus, InterfaceClass::Hid),
              std::vector<std::u16string>{kPlainMouse + kHidClass});
    EXPECT_EQ(List(*bus, InterfaceClass::Mouse),
              std::vector<std::u16string>{kPlainMouse + kMouseClass});
    EXPECT_TRUE(List(*bus, InterfaceClass::Keyboard).empty());

    auto device = bus->Open(kPlainMouse + kHidClass, OpenMode::Query);
    ASSERT_NE(device, nullptr);
    HidAttributes attributes;
    ASSERT_TRUE(device->GetAttributes(attributes));
    EXPECT_EQ(attributes.vendorId, 0x046D);
    EXPECT_EQ(attributes.productId, 0xC077);
    EXPECT_EQ(attributes.versionNumber, 0x7200);
    HidCaps caps;
    ASSERT_TRUE(device->GetCaps(caps));
    EXPECT_EQ(caps.usagePage, 0x01);
    EXPECT_EQ(caps.usage, 0x02);
    char16_t text[64] = {};
    ASSERT_TRUE(device->GetProductString(text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"USB Optical Mouse");
    ASSERT_TRUE(device->GetManufacturerString(text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"Logitech");
    // Listing and querying never touch the node; a query handle moves no reports.
    EXPECT_TRUE(opener_.opened.empty());
    uint8_t report[9] = {};
    EXPECT_FALSE(device->SetFeature(report, sizeof report));
    EXPECT_FALSE(device->GetFeature(report, sizeof report));
}

TEST_F(HidrawBusTest, ACompositeDeviceGivesOnePathPerInterfaceAndCollection) {
    fs::path usb =
        tree_.AddUsbDevice({"1-3.4", 0x1A2B, 0x00C3, 0x3301, 2, "Gaming Mouse", "Maker"});
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 1), "0003:1A2B:00C3.0005", 5,
                     hidraw_test::GamingMouseInterface(),
                     UsbUevent(0x1A2B, 0x00C3, "Maker Gaming Mouse"));
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:1A2B:00C3.0004", 4,
                     hidraw_test::kBootKeyboard, UsbUevent(0x1A2B, 0x00C3, "Maker Gaming Mouse"));
    auto bus = MakeBus();

    // Port 4 of the hub on port 3; hidraw4 (interface 0) is listed before hidraw5.
    const std::u16string ids = u"\\\\?\\hid#vid_1a2b&pid_00c3";
    const std::vector<std::u16string> bases = {
        ids + u"&mi_00#4&1-3.4&0000",       ids + u"&mi_01&col01#4&1-3.4&0000",
        ids + u"&mi_01&col02#4&1-3.4&0001", ids + u"&mi_01&col03#4&1-3.4&0002",
        ids + u"&mi_01&col04#4&1-3.4&0003",
    };
    std::vector<std::u16string> hid;
    for (const auto& base : bases) hid.push_back(base + kHidClass);
    EXPECT_EQ(List(*bus, InterfaceClass::Hid), hid);
    EXPECT_EQ(List(*bus, InterfaceClass::Mouse),
              std::vector<std::u16string>{bases[1] + kMouseClass});
    EXPECT_EQ(List(*bus, InterfaceClass::Keyboard),
              std::vector<std::u16string>{bases[0] + kKeyboardClass});

    const std::vector<HidCaps> caps = {
        {0x01, 0x06}, {0x01, 0x02}, {0x0C, 0x01}, {0xFF00, 0x01}, {0x08, 0x4B}};
    for (std::size_t i = 0; i < bases.size(); ++i) {
        SCOPED_TRACE(i);
        auto device = bus->Open(hid[i], OpenMode::Query);
        ASSERT_NE(device, nullptr);
        HidCaps got;
        ASSERT_TRUE(device->GetCaps(got));
        EXPECT_EQ(got.usagePage, caps[i].usagePage);
        EXPECT_EQ(got.usage, caps[i].usage);
        HidAttributes attributes;
        ASSERT_TRUE(device->GetAttributes(attributes));
        EXPECT_EQ(attributes.versionNumber, 0x3301);
        EXPECT_LE(hid[i].size(), 126u);
    }
    // Every collection's path reaches the one node that holds it.
    ASSERT_NE(bus->Open(hid[4], OpenMode::Write), nullptr);
    ASSERT_NE(bus->Open(hid[0], OpenMode::Write), nullptr);
    EXPECT_EQ(opener_.opened, (std::vector<std::string>{(tree_.Dev() / "hidraw5").string(),
                                                        (tree_.Dev() / "hidraw4").string()}));
}

TEST_F(HidrawBusTest, DevicesWithoutAUsbParentTakeTheirIdsFromTheHidDevice) {
    // Bluetooth: the HID device hangs below the adapter's connection, not below a USB interface.
    fs::path connection = fs::path(kPci) / "1-5/1-5:1.0/bluetooth/hci0/hci0:256";
    std::string bt =
        "HID_ID=0005:0000046D:0000B01A\nHID_NAME=MX Anywhere 2\nHID_UNIQ=aa:bb:cc:dd:ee:ff\n";
    fs::path hid =
        tree_.AddHidNode(connection, "0005:046D:B01A.0003", 2, hidraw_test::kBootMouse, bt);
    tree_.Write(tree_.Sys() / hid / "input/input17/id/version", "0a10\n");
    // A uhid device without an input device.
    tree_.AddHidNode("devices/virtual/misc/uhid", "0003:1234:5678.0009", 3,
                     hidraw_test::kBootKeyboard,
                     "HID_ID=0003:00001234:00005678\nHID_NAME=Test Pad\nHID_UNIQ=\n");
    auto bus = MakeBus();

    auto paths = List(*bus, InterfaceClass::Hid);
    ASSERT_EQ(paths.size(), 2u);
    const std::u16string btPrefix = u"\\\\?\\hid#vid_046d&pid_b01a#0&0005&";
    EXPECT_EQ(paths[0].substr(0, btPrefix.size()), btPrefix);
    const std::u16string uhidPrefix = u"\\\\?\\hid#vid_1234&pid_5678#0&0003&";
    EXPECT_EQ(paths[1].substr(0, uhidPrefix.size()), uhidPrefix);

    struct Case {
        std::size_t index;
        HidAttributes attributes;
        std::u16string product;
    };
    const Case cases[] = {{0, {0x046D, 0xB01A, 0x0A10}, u"MX Anywhere 2"},
                          {1, {0x1234, 0x5678, 0x0000}, u"Test Pad"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto device = bus->Open(paths[c.index], OpenMode::Query);
        ASSERT_NE(device, nullptr);
        HidAttributes got;
        ASSERT_TRUE(device->GetAttributes(got));
        EXPECT_EQ(got.vendorId, c.attributes.vendorId);
        EXPECT_EQ(got.productId, c.attributes.productId);
        EXPECT_EQ(got.versionNumber, c.attributes.versionNumber);
        char16_t text[64] = {};
        ASSERT_TRUE(device->GetProductString(text, sizeof text));
        EXPECT_EQ(std::u16string(text), c.product);
        EXPECT_FALSE(device->GetManufacturerString(text, sizeof text));
    }

    // The Bluetooth device reconnects as another HID device and node: same address, same path.
    tree_.RemoveHidNode(hid, 2);
    tree_.AddHidNode(connection, "0005:046D:B01A.0011", 9, hidraw_test::kBootMouse, bt);
    EXPECT_EQ(List(*bus, InterfaceClass::Hid), (std::vector<std::u16string>{paths[1], paths[0]}));
}

// One Bluetooth device with two HID services: two HID devices with the same ids and unique id.
// Each gets a path of its own that opens its own node, and keeps it when the device reconnects,
// whatever order the services come back in.
TEST_F(HidrawBusTest, TwoHidDevicesOfOneBluetoothDeviceGetPathsOfTheirOwn) {
    const fs::path connection = fs::path(kPci) / "1-5/1-5:1.0/bluetooth/hci0/hci0:512";
    const std::string uevent =
        "HID_ID=0005:00001A2B:000000C3\nHID_NAME=Ostrel BT\nHID_UNIQ=11:22:33:44:55:66\n";
    const std::vector<uint8_t> differing[] = {hidraw_test::kBootMouse, hidraw_test::kBootKeyboard};
    const std::vector<uint8_t> twins[] = {hidraw_test::kBootMouse, hidraw_test::kBootMouse};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* descriptors;
    };
    for (const Case& c :
         {Case{"different descriptors", differing}, Case{"equal descriptors", twins}}) {
        SCOPED_TRACE(c.name);
        SysfsTree tree;
        fs::path first =
            tree.AddHidNode(connection, "0005:1A2B:00C3.0003", 2, c.descriptors[0], uevent);
        fs::path second =
            tree.AddHidNode(connection, "0005:1A2B:00C3.0004", 3, c.descriptors[1], uevent);
        auto bus = MakeBus(tree);
        const auto paths = List(*bus, InterfaceClass::Hid);
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_NE(paths[0], paths[1]);
        const std::string nodes[] = {(tree.Dev() / "hidraw2").string(),
                                     (tree.Dev() / "hidraw3").string()};
        for (std::size_t i = 0; i < 2; ++i) {
            opener_.opened.clear();
            EXPECT_NE(bus->Open(paths[i], OpenMode::Write), nullptr);
            EXPECT_EQ(opener_.opened, std::vector<std::string>{nodes[i]});
        }

        // The device reconnects: its services come back as new HID devices and nodes.
        tree.RemoveHidNode(first, 2);
        tree.RemoveHidNode(second, 3);
        tree.AddHidNode(connection, "0005:1A2B:00C3.0007", 8, c.descriptors[0], uevent);
        tree.AddHidNode(connection, "0005:1A2B:00C3.0008", 9, c.descriptors[1], uevent);
        EXPECT_EQ(List(*bus, InterfaceClass::Hid), paths);
        opener_.opened.clear();
        EXPECT_NE(bus->Open(paths[1], OpenMode::Write), nullptr);
        EXPECT_EQ(opener_.opened, std::vector<std::string>{(tree.Dev() / "hidraw9").string()});
    }
}

// A service whose descriptor tells it apart keeps its path also when it comes back before the
// other one.
TEST_F(HidrawBusTest, AServiceKeepsItsPathWhenItComesBackFirst) {
    const fs::path connection = fs::path(kPci) / "1-5/1-5:1.0/bluetooth/hci0/hci0:512";
    const std::string uevent =
        "HID_ID=0005:00001A2B:000000C3\nHID_NAME=Ostrel BT\nHID_UNIQ=11:22:33:44:55:66\n";
    fs::path mouse =
        tree_.AddHidNode(connection, "0005:1A2B:00C3.0003", 2, hidraw_test::kBootMouse, uevent);
    fs::path keyboard =
        tree_.AddHidNode(connection, "0005:1A2B:00C3.0004", 3, hidraw_test::kBootKeyboard, uevent);
    auto bus = MakeBus();
    const auto paths = List(*bus, InterfaceClass::Hid);
    ASSERT_EQ(paths.size(), 2u);

    tree_.RemoveHidNode(mouse, 2);
    tree_.RemoveHidNode(keyboard, 3);
    tree_.AddHidNode(connection, "0005:1A2B:00C3.0009", 4, hidraw_test::kBootKeyboard, uevent);
    EXPECT_EQ(List(*bus, InterfaceClass::Hid), std::vector<std::u16string>{paths[1]});
    EXPECT_EQ(bus->Open(paths[0], OpenMode::Query), nullptr);
}

TEST_F(HidrawBusTest, ADeviceBehindAReceiverGetsAPathOfItsOwn) {
    fs::path usb =
        tree_.AddUsbDevice({"1-6", 0x046D, 0xC52B, 0x1211, 3, "USB Receiver", "Logitech"});
    fs::path receiver = tree_.AddHidNode(tree_.AddUsbInterface(usb, 2), "0003:046D:C52B.0004", 5,
                                         hidraw_test::kBootMouse,
                                         UsbUevent(0x046D, 0xC52B, "Logitech USB Receiver"));
    tree_.AddHidNode(
        receiver, "0003:046D:4082.0005", 6, hidraw_test::kBootMouse,
        "HID_ID=0003:0000046D:00004082\nHID_NAME=Logitech MX Master 3\nHID_UNIQ=4082-aa-bb\n");
    auto bus = MakeBus();
    auto paths = List(*bus, InterfaceClass::Hid);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], u"\\\\?\\hid#vid_046d&pid_c52b&mi_02#6&1-6&0000" + kHidClass);
    EXPECT_EQ(paths[1].substr(0, 27), u"\\\\?\\hid#vid_046d&pid_4082#0");
}

TEST_F(HidrawBusTest, ARefusedOpenIsToldOncePerPathWithTheRule) {
    fs::path usb = tree_.AddUsbDevice({"1-2", 0x1A2B, 0x00C3, 0x3300, 1, "Gaming Mouse", "Maker"});
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:1A2B:00C3.0001", 0,
                     hidraw_test::GamingMouseInterface(), UsbUevent(0x1A2B, 0x00C3, "Maker"));
    auto bus = MakeBus();
    auto paths = List(*bus, InterfaceClass::Hid);
    ASSERT_EQ(paths.size(), 4u);
    opener_.failWith = EACCES;

    EXPECT_EQ(bus->Open(paths[3], OpenMode::Write), nullptr);
    EXPECT_EQ(bus->Open(paths[3], OpenMode::ReadWrite), nullptr);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find((tree_.Dev() / "hidraw0").string()), std::string::npos);
    EXPECT_NE(warnings_[0].find("70-ostrel-controller.rules"), std::string::npos);
    EXPECT_EQ(warnings_[0].find('\n'), std::string::npos);

    opener_.failWith = EPERM;
    EXPECT_EQ(bus->Open(paths[0], OpenMode::Write), nullptr);
    EXPECT_EQ(warnings_.size(), 2u);
    // Other failures are no permission problem; a query needs no access at all.
    opener_.failWith = ENODEV;
    EXPECT_EQ(bus->Open(paths[1], OpenMode::Write), nullptr);
    EXPECT_EQ(warnings_.size(), 2u);
    EXPECT_NE(bus->Open(paths[1], OpenMode::Query), nullptr);
}

// Installed with its package, the program's notice names the rule where the package put it and
// asks only to apply it, never to install it again.
TEST_F(HidrawBusTest, ARefusedOpenNamesTheInstalledRuleWhenThereIsOne) {
    fs::path usb = tree_.AddUsbDevice({"1-2", 0x1A2B, 0x00C3, 0x3300, 1, "Gaming Mouse", "Maker"});
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:1A2B:00C3.0001", 0,
                     hidraw_test::GamingMouseInterface(), UsbUevent(0x1A2B, 0x00C3, "Maker"));
    auto bus = MakeBus(tree_, "/usr/lib/udev/rules.d/70-ostrel-controller.rules");
    auto paths = List(*bus, InterfaceClass::Hid);
    ASSERT_FALSE(paths.empty());
    opener_.failWith = EACCES;
    EXPECT_EQ(bus->Open(paths[0], OpenMode::Write), nullptr);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("/usr/lib/udev/rules.d/70-ostrel-controller.rules"),
              std::string::npos);
    EXPECT_NE(warnings_[0].find("udevadm trigger"), std::string::npos);
    EXPECT_EQ(warnings_[0].find("/etc/udev/rules.d"), std::string::npos);
    EXPECT_EQ(warnings_[0].find('\n'), std::string::npos);
}

// The program tells a permission problem apart from other failures: the first brings the box
// with the udev rule, the others do not.
TEST_F(HidrawBusTest, TryOpenSaysWhyNothingWasOpened) {
    AddPlainMouse();
    auto bus = MakeBus();
    const std::u16string path = kPlainMouse + kHidClass;
    struct Case {
        const char* name;
        int failWith;
        std::u16string path;
        OpenMode mode;
        platform::OpenError expected;
    };
    const Case cases[] = {
        {"no access to the node", EACCES, path, OpenMode::Write,
         platform::OpenError::PermissionDenied},
        {"not permitted", EPERM, path, OpenMode::ReadWrite, platform::OpenError::PermissionDenied},
        {"device gone while opening", ENODEV, path, OpenMode::Write, platform::OpenError::Failed},
        {"a query needs no access", EACCES, path, OpenMode::Query, platform::OpenError::None},
        {"a path of no present device", EACCES,
         u"\\\\?\\hid#vid_046d&pid_c078#2&1-2&0000" + kHidClass, OpenMode::Write,
         platform::OpenError::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener_.failWith = c.failWith;
        platform::OpenResult result = bus->TryOpen(c.path, c.mode);
        EXPECT_EQ(result.error, c.expected);
        EXPECT_EQ(result.device != nullptr, c.expected == platform::OpenError::None);
    }
    EXPECT_EQ(warnings_.size(), 1u);  // the stderr line stays: once per path
}

TEST_F(HidrawBusTest, WithoutAWarningSinkTheNoticeGoesToStderrAsOneLine) {
    AddPlainMouse();
    platform::HidrawOptions options;
    options.sysRoot = tree_.Sys().string();
    options.devRoot = tree_.Dev().string();
    options.openNode = [](const std::string&, int) {
        errno = EACCES;
        return -1;
    };
    auto bus = platform::MakeHidrawBus(options);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bus->Open(kPlainMouse + kHidClass, OpenMode::Write), nullptr);
    EXPECT_EQ(bus->Open(kPlainMouse + kHidClass, OpenMode::Write), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_NE(err.find("hidraw0"), std::string::npos);
}

TEST_F(HidrawBusTest, APathSurvivesReEnumerationOnTheSamePort) {
    fs::path hid = AddPlainMouse(0, "0003:046D:C077.0001");
    auto bus = MakeBus();
    const std::u16string path = kPlainMouse + kHidClass;
    ASSERT_EQ(List(*bus, InterfaceClass::Hid), std::vector<std::u16string>{path});

    // The device restarts and comes back as another HID device with another node.
    tree_.RemoveHidNode(hid, 0);
    EXPECT_EQ(bus->Open(path, OpenMode::Write), nullptr);
    tree_.AddHidNode(hid.parent_path(), "0003:046D:C077.0002", 7, hidraw_test::kBootMouse,
                     UsbUevent(0x046D, 0xC077, "Logitech USB Optical Mouse"));
    EXPECT_EQ(List(*bus, InterfaceClass::Hid), std::vector<std::u16string>{path});
    opener_.opened.clear();
    EXPECT_NE(bus->Open(path, OpenMode::Write), nullptr);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{(tree_.Dev() / "hidraw7").string()});
    // Class parts and letters are matched without case, as interface paths are.
    std::string upper = platform::ToUtf8(path);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(bus->Open(platform::FromUtf8(upper), OpenMode::Query), nullptr);
}

TEST_F(HidrawBusTest, AnUnchangedClassFolderIsNotWalkedAgainAndAChangedOneIs) {
    const fs::path hid = AddPlainMouse();
    const fs::path classFolder = tree_.Sys() / "class/hidraw";
    // The folder last changed a minute ago: a picture of it is relied on.
    fs::last_write_time(classFolder, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    auto bus = MakeBus();
    const std::u16string path = kPlainMouse + kHidClass;
    ASSERT_EQ(List(*bus, InterfaceClass::Hid), std::vector<std::u16string>{path});

    auto product = [&bus](const std::u16string& interfacePath) {
        auto device = bus->Open(interfacePath, OpenMode::Query);
        char16_t text[64] = {};
        if (!device || !device->GetProductString(text, sizeof text))
            return std::u16string(u"(none)");
        return std::u16string(text);
    };
    // An attribute that changes below an unchanged class folder is not read again: the listing
    // costs one directory read.
    const std::optional<uint64_t> generation = bus->ListingGeneration();
    ASSERT_TRUE(generation.has_value());
    tree_.Write(tree_.Sys() / hidraw_test::kPci / "1-2/product", "Renamed Mouse\n");
    EXPECT_EQ(List(*bus, InterfaceClass::Hid), std::vector<std::u16string>{path});
    EXPECT_EQ(product(path), u"USB Optical Mouse");
    EXPECT_EQ(bus->ListingGeneration(), generation);

    // Another device on the same node number, made at once: the folder changed, so it is read.
    tree_.RemoveHidNode(hid, 0);
    fs::path usb = tree_.AddUsbDevice({"1-3", 0x046D, 0xC077, 0x7200, 1, "Third Port", "L"});
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:046D:C077.0009", 0,
                     hidraw_test::kBootMouse, UsbUevent(0x046D, 0xC077, "L Third Port"));
    const std::u16string moved = u"\\\\?\\hid#vid_046d&pid_c077#3&1-3&0000" + kHidClass;
    EXPECT_EQ(List(*bus, InterfaceClass::Hid), std::vector<std::u16string>{moved});
    EXPECT_EQ(product(moved), u"Third Port");
    const std::optional<uint64_t> after = bus->ListingGeneration();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after, generation);
}

// When the class folder changed, only the nodes whose class link is new are read: a device that
// stayed keeps what was read of it, and one that re-enumerated (a new HID device behind the same
// node number) is read again, with what it says now.
TEST_F(HidrawBusTest, AChangedClassFolderReadsOnlyTheNodesWhoseLinkIsNew) {
    AddPlainMouse(0, "0003:046D:C077.0001", "1-2");
    const fs::path leaving = AddPlainMouse(1, "0003:046D:C077.0002", "1-3");
    auto bus = MakeBus();
    const std::u16string stays = kPlainMouse + kHidClass;
    const std::u16string restarts = u"\\\\?\\hid#vid_046d&pid_c077#3&1-3&0000" + kHidClass;
    ASSERT_EQ(List(*bus, InterfaceClass::Hid), (std::vector<std::u16string>{stays, restarts}));
    auto product = [&bus](const std::u16string& interfacePath) {
        auto device = bus->Open(interfacePath, OpenMode::Query);
        char16_t text[64] = {};
        if (!device || !device->GetProductString(text, sizeof text))
            return std::u16string(u"(none)");
        return std::u16string(text);
    };
    // Renamed below its unchanged link: not read again.
    tree_.Write(tree_.Sys() / hidraw_test::kPci / "1-2/product", "Renamed Mouse\n");
    // The second mouse restarts with another name on the same node number, and a third comes.
    tree_.RemoveHidNode(leaving, 1);
    tree_.Write(tree_.Sys() / hidraw_test::kPci / "1-3/product", "Updated Mouse\n");
    tree_.AddHidNode(leaving.parent_path(), "0003:046D:C077.0005", 1, hidraw_test::kBootMouse,
                     UsbUevent(0x046D, 0xC077, "Logitech Updated Mouse"));
    AddPlainMouse(2, "0003:046D:C077.0006", "1-4");
    const std::u16string added = u"\\\\?\\hid#vid_046d&pid_c077#4&1-4&0000" + kHidClass;
    EXPECT_EQ(List(*bus, InterfaceClass::Hid),
              (std::vector<std::u16string>{stays, restarts, added}));
    EXPECT_EQ(product(stays), u"USB Optical Mouse");
    EXPECT_EQ(product(restarts), u"Updated Mouse");
    EXPECT_EQ(product(added), u"USB Optical Mouse");
}

TEST_F(HidrawBusTest, APathOnAnotherPortIsAnotherPath) {
    fs::path hid = AddPlainMouse(0, "0003:046D:C077.0001", "1-2");
    auto bus = MakeBus();
    const std::u16string path = kPlainMouse + kHidClass;
    tree_.RemoveHidNode(hid, 0);
    AddPlainMouse(1, "0003:046D:C077.0002", "1-4");
    EXPECT_EQ(List(*bus, InterfaceClass::Hid),
              std::vector<std::u16string>{u"\\\\?\\hid#vid_046d&pid_c077#4&1-4&0000" + kHidClass});
    EXPECT_EQ(bus->Open(path, OpenMode::Query), nullptr);
}

TEST_F(HidrawBusTest, OpensOfUnknownOrMalformedPathsFail) {
    AddPlainMouse();
    auto bus = MakeBus();
    const std::u16string cases[] = {
        u"",
        kPlainMouse,  // no class part
        kPlainMouse + u"#{00000000-0000-0000-0000-000000000000}",
        kPlainMouse + kKeyboardClass,  // the mouse is no keyboard
        u"\\\\?\\hid#vid_046d&pid_c077#3&1-3&0000" + kHidClass,
        u"/dev/hidraw0",
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(platform::ToUtf8(path));
        EXPECT_EQ(bus->Open(path, OpenMode::Query), nullptr);
    }
    EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(HidrawBusTest, AMissingNodeFailsTheOpenWithoutANotice) {
    AddPlainMouse();
    fs::remove(tree_.Dev() / "hidraw0");
    auto bus = MakeBus();
    EXPECT_EQ(bus->Open(kPlainMouse + kHidClass, OpenMode::Write), nullptr);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(HidrawBusTest, TransfersOnSomethingThatIsNoHidrawNodeFailCleanly) {
    AddPlainMouse();
    auto bus = MakeBus();
    // The fixture's node is an empty regular file: the ioctls are refused, a read ends at once.
    auto device = bus->Open(kPlainMouse + kHidClass, OpenMode::ReadWrite);
    ASSERT_NE(device, nullptr);
    uint8_t report[9] = {0};
    EXPECT_FALSE(device->SetFeature(report, sizeof report));
    EXPECT_FALSE(device->GetFeature(report, sizeof report));
    std::size_t got = 99;
    EXPECT_FALSE(device->ReadInput(report, sizeof report, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(device->SetFeature(nullptr, 9));
    EXPECT_FALSE(device->SetFeature(report, 0));
}

// Input reports through a packet socket standing in for the node, which keeps report boundaries.
class InputReportTest : public HidrawBusTest {
  protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets_), 0); }
    void TearDown() override {
        ::close(sockets_[0]);
        ::close(sockets_[1]);
    }

    std::shared_ptr<platform::HidBus> MakeSocketBus() {
        platform::HidrawOptions options;
        options.sysRoot = tree_.Sys().string();
        options.devRoot = tree_.Dev().string();
        options.openNode = [this](const std::string&, int) { return ::dup(sockets_[0]); };
        return platform::MakeHidrawBus(options);
    }

    void Send(std::vector<uint8_t> report) {
        ASSERT_EQ(::send(sockets_[1], report.data(), report.size(), 0),
                  static_cast<ssize_t>(report.size()));
    }

    int sockets_[2] = {-1, -1};
};

TEST_F(InputReportTest, ANodeWithoutReportIdsGetsAZeroIdByte) {
    AddPlainMouse();
    auto bus = MakeSocketBus();
    auto device = bus->Open(kPlainMouse + kHidClass, OpenMode::ReadWrite);
    ASSERT_NE(device, nullptr);
    Send({0x01, 0x05, 0xFB});
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    std::size_t got = 0;
    ASSERT_TRUE(device->ReadInput(buffer, sizeof buffer, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4),
              (std::vector<uint8_t>{0x00, 0x01, 0x05, 0xFB}));
}

TEST_F(InputReportTest, ACollectionReadsOnlyItsOwnReports) {
    fs::path usb = tree_.AddUsbDevice({"1-2", 0x1A2B, 0x00C3, 0x3300, 1, "Gaming Mouse", "Maker"});
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:1A2B:00C3.0001", 0,
                     hidraw_test::GamingMouseInterface(), UsbUevent(0x1A2B, 0x00C3, "Maker"));
    auto bus = MakeSocketBus();
    auto paths = bus->ListInterfaces(InterfaceClass::Hid).value();
    ASSERT_EQ(paths.size(), 4u);
    auto consumer = bus->Open(paths[1], OpenMode::ReadWrite);  // report 2
    ASSERT_NE(consumer, nullptr);
    Send({0x01, 0x00, 0x10, 0x00, 0x20, 0x00, 0x00});  // the mouse's report
    Send({0x02, 0xE9, 0x00});                          // volume up
    uint8_t buffer[16] = {};
    std::size_t got = 0;
    ASSERT_TRUE(consumer->ReadInput(buffer, sizeof buffer, got));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + got), (std::vector<uint8_t>{0x02, 0xE9, 0x00}));
}

TEST_F(HidrawBusTest, NodesAreListedInNumberOrderAndFaultyOnesAreLeftOut) {
    AddPlainMouse(10, "0003:046D:C077.0001", "1-2");
    AddPlainMouse(2, "0003:046D:C077.0002", "1-3");
    // A node whose descriptor is garbage, and one whose USB port path would make the path too
    // long: neither is listed.
    fs::path junk = tree_.AddUsbDevice({"1-5", 0x1111, 0x2222, 0x0100, 1, "Junk", "Junk"});
    tree_.AddHidNode(tree_.AddUsbInterface(junk, 0), "0003:1111:2222.0003", 3, {0x05, 0x01, 0xA1},
                     UsbUevent(0x1111, 0x2222, "Junk"));
    std::string deep = "1-1";
    for (int i = 0; i < 20; ++i) deep += ".15";
    fs::path far = tree_.AddUsbDevice({deep, 0x3333, 0x4444, 0x0100, 1, "Far", "Far"});
    tree_.AddHidNode(tree_.AddUsbInterface(far, 0), "0003:3333:4444.0004", 4,
                     hidraw_test::kBootMouse, UsbUevent(0x3333, 0x4444, "Far"));
    auto bus = MakeBus();
    EXPECT_EQ(
        List(*bus, InterfaceClass::Hid),
        (std::vector<std::u16string>{u"\\\\?\\hid#vid_046d&pid_c077#3&1-3&0000" + kHidClass,
                                     u"\\\\?\\hid#vid_046d&pid_c077#2&1-2&0000" + kHidClass}));
}

TEST_F(HidrawBusTest, ANodeThatCouldNotBeReadIsPickedUpOnceItCanBe) {
    // The node's class link is there before its descriptor can be read.
    fs::path usb = tree_.AddUsbDevice({"1-2", 0x046D, 0xC077, 0x7200, 1, "Mouse", "Maker"});
    fs::path hid = tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:046D:C077.0001", 0, {},
                                    UsbUevent(0x046D, 0xC077, "Mouse"));
    fs::remove(tree_.Sys() / hid / "report_descriptor");
    auto bus = MakeBus();
    EXPECT_TRUE(List(*bus, InterfaceClass::Hid).empty());
    // A scan that missed a node is no listing to keep.
    EXPECT_EQ(bus->ListingGeneration(), std::nullopt);
    tree_.Write(tree_.Sys() / hid / "report_descriptor",
                std::string(hidraw_test::kBootMouse.begin(), hidraw_test::kBootMouse.end()));
    EXPECT_EQ(List(*bus, InterfaceClass::Hid),
              std::vector<std::u16string>{kPlainMouse + kHidClass});
}

TEST(HidrawBus, WithoutAHidrawClassFolderTheListIsEmpty) {
    SysfsTree tree;
    fs::remove_all(tree.Sys() / "class");
    platform::HidrawOptions options;
    options.sysRoot = tree.Sys().string();
    options.devRoot = tree.Dev().string();
    auto paths = platform::MakeHidrawBus(options)->ListInterfaces(InterfaceClass::Hid);
    ASSERT_TRUE(paths.has_value());
    EXPECT_TRUE(paths->empty());
}

// The bus of the real program reads this machine's /sys and /dev. No test lists them (the test
// programs stop when they reach the real nodes: tests/guard); the roots are what is checked.
TEST(HidrawBus, TheRealBusReadsSysAndDev) {
    const platform::HidrawOptions options;
    EXPECT_EQ(options.sysRoot, "/sys");
    EXPECT_EQ(options.devRoot, "/dev");
    EXPECT_FALSE(options.openNode);
    EXPECT_FALSE(options.warn);
}

// ---- Feature reports: the byte count the kernel returns ----------------------------------------

// The node's feature requests answered by a stand-in for the kernel: a get copies `answer` (cut
// to the length asked) and returns `returned`.
struct FeatureAnswerCase {
    const char* name;
    std::vector<uint8_t> answer;
    int returned;
    bool ok;
    std::vector<uint8_t> buffer;  // afterwards; the buffer held a whole status answer before
};

void PrintTo(const FeatureAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<uint8_t> kStaleStatus = {0x00, 0xB1, 0x0A, 0x03, 0x6C, 0x00, 0x00, 0x00, 0x00};

const FeatureAnswerCase kFeatureAnswers[] = {
    {"WholeAnswer",
     {0x00, 0xB0, 0x0A, 0x04, 0x55, 0x01, 0x02, 0x03, 0x04},
     9,
     true,
     {0x00, 0xB0, 0x0A, 0x04, 0x55, 0x01, 0x02, 0x03, 0x04}},
    // Two bytes answered: the rest is not the stale sector echo of the previous answer.
    {"ShortAnswerLeavesNoStaleBytes",
     {0x00, 0xB0},
     2,
     true,
     {0x00, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"ReportIdOnly", {0x00}, 1, true, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    // Not even the report id came back: no answer at all.
    {"NothingAnswered", {}, 0, false, kStaleStatus},
    {"RequestFailed", {}, -1, false, kStaleStatus},
};

class FeatureAnswerTest : public HidrawBusTest,
                          public testing::WithParamInterface<FeatureAnswerCase> {
  protected:
    std::shared_ptr<platform::HidBus> MakeFeatureBus() {
        platform::HidrawOptions options;
        options.sysRoot = tree_.Sys().string();
        options.devRoot = tree_.Dev().string();
        options.openNode = opener_.Function();
        options.featureIoctl = [this](int, unsigned long request, uint8_t* buffer) {
            requests_.push_back(request);
            const FeatureAnswerCase& c = GetParam();
            if (c.returned < 0) {
                errno = EIO;
                return -1;
            }
            std::copy(c.answer.begin(), c.answer.end(), buffer);
            return c.returned;
        };
        return platform::MakeHidrawBus(options);
    }

    std::vector<unsigned long> requests_;
};

TEST_P(FeatureAnswerTest, BytesTheDeviceDidNotSendAreNoAnswer) {
    const FeatureAnswerCase& c = GetParam();
    AddPlainMouse();
    auto bus = MakeFeatureBus();
    auto device = bus->Open(kPlainMouse + kHidClass, OpenMode::Write);
    ASSERT_NE(device, nullptr);
    std::vector<uint8_t> buffer = kStaleStatus;

    EXPECT_EQ(device->GetFeature(buffer.data(), buffer.size()), c.ok);

    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(requests_, std::vector<unsigned long>{HIDIOCGFEATURE(9)});
}

INSTANTIATE_TEST_SUITE_P(Answers, FeatureAnswerTest, testing::ValuesIn(kFeatureAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
