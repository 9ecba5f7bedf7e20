/*
 * Checks the bus layout the virtual controller presents: four HID collections with one shared
 * identity and a usage per collection, interface paths unique per collection and per controller,
 * and the same paths coming back after the boot loader restart. Each test builds its own Rig and
 * talks to it only through the SimBus, opening paths in Query mode for identity and caps. Config
 * fields switch the boot identity, drop strings or refuse opens, and a per-interface queue feeds
 * input reads.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/text.h"
#include "rig.h"

namespace emulator {
namespace {

using platform::InterfaceClass;
using platform::OpenMode;
using testing::Rig;

TEST(Layout, BusListsEveryCollectionWithTheChipIdAndIdentity) {
    Rig rig;
    // ListInterfaces returns an optional list, checked before it is dereferenced.
    const auto paths = rig.bus.ListInterfaces(InterfaceClass::Hid);
    ASSERT_TRUE(paths.has_value());
    ASSERT_EQ(paths->size(), 4u);
    EXPECT_EQ(*paths, rig.controller->Paths());

    // Expected usage page and usage for each collection, in the same order as the listed paths.
    const std::vector<platform::HidCaps> caps = {
        {0x0001, 0x0002}, {0x0001, 0x0006}, {0x000C, 0x0001}, {0x0008, 0x004B}};
    for (std::size_t i = 0; i < paths->size(); ++i) {
        auto device = rig.bus.Open((*paths)[i], OpenMode::Query);
        ASSERT_TRUE(device) << i;
        platform::HidAttributes attributes;
        ASSERT_TRUE(device->GetAttributes(attributes));
        EXPECT_EQ(attributes.vendorId, 0x1A2B);
        EXPECT_EQ(attributes.productId, 0x0331);
        EXPECT_EQ(attributes.versionNumber, 0x3301);
        platform::HidCaps got;
        ASSERT_TRUE(device->GetCaps(got));
        EXPECT_EQ(got.usagePage, caps[i].usagePage) << i;
        EXPECT_EQ(got.usage, caps[i].usage) << i;
        // The size passed is in bytes: 64 char16_t units give 128.
        char16_t text[64] = {};
        ASSERT_TRUE(device->GetProductString(text, sizeof text));
        EXPECT_EQ(std::u16string(text), u"Ostrel Gaming Mouse");
        ASSERT_TRUE(device->GetManufacturerString(text, sizeof text));
        EXPECT_EQ(std::u16string(text), u"Ostrel");
    }
    // The Mouse class lists only the command interface, and the Keyboard class lists exactly one
    // path.
    EXPECT_EQ(*rig.bus.ListInterfaces(InterfaceClass::Mouse),
              std::vector<std::u16string>{rig.controller->PathOf(InterfaceRole::Command)});
    EXPECT_EQ(rig.bus.ListInterfaces(InterfaceClass::Keyboard)->size(), 1u);
}

// The four paths differ only in the mi_ and col parts and in the last instance digit; each must
// fit in 126 characters and none may repeat.
TEST(Layout, PathsAreWindowsInterfacePathsOnePerCollection) {
    Rig rig;
    const auto paths = rig.controller->Paths();
    const std::vector<std::u16string> expected = {
        u"\\\\?\\hid#vid_1a2b&pid_0331&mi_00#7&1a2b3c4d&0&0000#"
        u"{4d1e55b2-f16f-11cf-88cb-001111000030}",
        u"\\\\?\\hid#vid_1a2b&pid_0331&mi_01&col01#7&1a2b3c4d&0&0000#"
        u"{4d1e55b2-f16f-11cf-88cb-001111000030}",
        u"\\\\?\\hid#vid_1a2b&pid_0331&mi_01&col02#7&1a2b3c4d&0&0001#"
        u"{4d1e55b2-f16f-11cf-88cb-001111000030}",
        u"\\\\?\\hid#vid_1a2b&pid_0331&mi_01&col03#7&1a2b3c4d&0&0002#"
        u"{4d1e55b2-f16f-11cf-88cb-001111000030}",
    };
    EXPECT_EQ(paths, expected);
    for (const auto& path : paths) EXPECT_LE(path.size(), 126u);
    EXPECT_EQ(std::set<std::u16string>(paths.begin(), paths.end()).size(), paths.size());
}

// A second controller with another instance id and port digit adds four more paths, eight distinct
// in all; its port digit and instance id, in lowercase hex, show up in the instance part as
// "#3&55667788&".
TEST(Layout, TwoControllersHaveDifferentPaths) {
    Config second;
    second.instanceId = 0x55667788;
    second.portDigit = '3';
    Rig rig;
    VirtualController other(second);
    rig.bus.Attach(other.Device());
    const auto paths = *rig.bus.ListInterfaces(InterfaceClass::Hid);
    ASSERT_EQ(paths.size(), 8u);
    EXPECT_EQ(std::set<std::u16string>(paths.begin(), paths.end()).size(), 8u);
    EXPECT_NE(other.PathOf(InterfaceRole::Command).find(u"#3&55667788&"), std::u16string::npos);
}

// One row: the configured boot identity mode, the chip id configured, and the version the boot
// loader must report.
struct BootIdentityCase {
    BootIdentity identity;
    uint16_t chipId;
    uint16_t bootLoaderId;
};

// ReportsBootChipId turns 0x3301 into 0x3300 after the restart, while KeepsChipId keeps reporting
// 0x3301; in both modes the paths are unchanged.
TEST(Layout, BootLoaderComesBackOnTheSamePathsWithItsIdentity) {
    const std::vector<BootIdentityCase> cases = {
        {BootIdentity::ReportsBootChipId, 0x3301, 0x3300},
        {BootIdentity::KeepsChipId, 0x3301, 0x3301},
    };
    for (const auto& c : cases) {
        Config config;
        config.bootIdentity = c.identity;
        config.chipId = c.chipId;
        Rig rig(config);
        const auto before = *rig.bus.ListInterfaces(InterfaceClass::Hid);
        ASSERT_TRUE(rig.Send({0xC4, 0x05, 0x10, 0x00, 0x00}));
        // While it restarts the controller lists no interface at all; 500 ms of virtual time bring
        // it back.
        EXPECT_TRUE(rig.bus.ListInterfaces(InterfaceClass::Hid)->empty());
        rig.Advance(platform::Millis(500));
        const auto after = *rig.bus.ListInterfaces(InterfaceClass::Hid);
        EXPECT_EQ(after, before);
        auto device = rig.bus.Open(after[0], OpenMode::Query);
        ASSERT_TRUE(device);
        platform::HidAttributes attributes;
        ASSERT_TRUE(device->GetAttributes(attributes));
        EXPECT_EQ(attributes.versionNumber, c.bootLoaderId);
        EXPECT_EQ(rig.controller->ReportedChipId(), c.bootLoaderId);
    }
}

// Resetting the product string makes GetProductString fail while the manufacturer string still
// reads, and marking collection 1 unopenable makes Open on its path return nothing.
TEST(Layout, MissingStringsAndRefusedOpensAreConfigurable) {
    Config config;
    config.product.reset();
    config.layout[1].openable = false;
    Rig rig(config);
    auto paths = rig.controller->Paths();
    EXPECT_FALSE(rig.bus.Open(paths[1], OpenMode::Query));
    auto device = rig.bus.Open(paths[0], OpenMode::Query);
    ASSERT_TRUE(device);
    char16_t text[8];
    EXPECT_FALSE(device->GetProductString(text, sizeof text));
    EXPECT_TRUE(device->GetManufacturerString(text, sizeof text));
}

// Input reports queue per interface index; the log shows no InputRead until one is done, and a
// read on an empty queue fails with got set to 0 rather than waiting.
TEST(Layout, InputReportsAreDeliveredInOrderThenReadsFail) {
    Rig rig;
    rig.controller->QueueInputReport(0, {0x01, 0x05, 0xFF});
    EXPECT_EQ(rig.controller->QueuedInputReports(0), 1u);
    EXPECT_EQ(rig.controller->QueuedInputReports(3), 0u);
    EXPECT_EQ(rig.controller->Log().Count(TransferKind::InputRead), 0u);
    auto mouse = rig.Open(InterfaceRole::Command);
    ASSERT_TRUE(mouse);
    uint8_t buffer[8] = {};
    std::size_t got = 0;
    ASSERT_TRUE(mouse->ReadInput(buffer, sizeof buffer, got));
    EXPECT_EQ(rig.controller->QueuedInputReports(0), 0u);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(buffer[1], 0x05);
    EXPECT_FALSE(mouse->ReadInput(buffer, sizeof buffer, got));
    EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace emulator
