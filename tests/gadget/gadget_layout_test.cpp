// The report descriptors the bridge gives the kernel must split into exactly the controller's
// collections, in its order, with the report ids the controller serves: read back with the
// hidraw bus's own parser.
#include "tools/ostrel-gadget/gadget_layout.h"

#include <gtest/gtest.h>

#include "platform/hidraw/report_descriptor.h"
#include "tools/ostrel-gadget/ffs_descriptors.h"

namespace {

using platform::hidraw::ParseTopLevelCollections;

TEST(GadgetLayout, DefaultControllerSplitsIntoItsFourCollections) {
    const auto layout = gadget::MakeGadgetLayout(emulator::Config{});
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->interfaces.size(), 2u);

    const auto& mouse = layout->interfaces[0];
    EXPECT_FALSE(mouse.usesReportIds);
    const auto first = ParseTopLevelCollections(mouse.reportDescriptor);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].usagePage, 0x0001);
    EXPECT_EQ(first[0].usage, 0x0002);
    EXPECT_TRUE(first[0].reportIds.empty());

    const auto& second = layout->interfaces[1];
    EXPECT_TRUE(second.usesReportIds);
    const auto collections = ParseTopLevelCollections(second.reportDescriptor);
    ASSERT_EQ(collections.size(), 3u);
    EXPECT_EQ(collections[0].usage, 0x0006);
    EXPECT_EQ(collections[1].usagePage, 0x000C);
    EXPECT_EQ(collections[2].usagePage, 0x0008);
    EXPECT_EQ(collections[2].usage, 0x004B);
    // Chip 0x3301 has no reports 0x08 and 0x0B.
    EXPECT_EQ(collections[2].reportIds, (std::vector<uint8_t>{0x04, 0x05, 0x06, 0x07, 0x09, 0x0A}));
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(collections[i].reportIds.size(), 1u);
        EXPECT_TRUE(collections[i].reportIds[0] < 0x04 || collections[i].reportIds[0] > 0x0B);
    }
}

TEST(GadgetLayout, CollectionsAnswerTheirOwnReportsWithTheControllersLengths) {
    const auto layout = gadget::MakeGadgetLayout(emulator::Config{});
    ASSERT_TRUE(layout);
    const gadget::UsbInterface* command = gadget::FindInterface(*layout, 0);
    ASSERT_NE(command, nullptr);
    const auto* owner = gadget::FeatureOwner(*command, 0);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->index, 0u);
    EXPECT_EQ(gadget::DeclaredLength(*owner, 0), 9u);

    const gadget::UsbInterface* large = gadget::FindInterface(*layout, 1);
    ASSERT_NE(large, nullptr);
    const struct {
        uint8_t id;
        std::size_t length;
    } kReports[] = {{0x04, 2053}, {0x05, 132}, {0x06, 70}, {0x07, 19}, {0x09, 43}, {0x0A, 2053}};
    for (const auto& report : kReports) {
        const auto* collection = gadget::FeatureOwner(*large, report.id);
        ASSERT_NE(collection, nullptr) << int(report.id);
        EXPECT_EQ(collection->index, 3u);
        EXPECT_EQ(gadget::DeclaredLength(*collection, report.id), report.length);
    }
    EXPECT_EQ(gadget::FeatureOwner(*large, 0x08), nullptr);
    EXPECT_EQ(gadget::FindInterface(*layout, 2), nullptr);
}

TEST(GadgetLayout, RefusesLayoutsAUsbDeviceCannotCarry) {
    emulator::Config empty;
    empty.layout.clear();
    EXPECT_FALSE(gadget::MakeGadgetLayout(empty));

    emulator::Config gap;  // interfaces 0 and 2
    gap.layout[1].usbInterface = 2;
    gap.layout[2].usbInterface = 2;
    gap.layout[3].usbInterface = 2;
    EXPECT_FALSE(gadget::MakeGadgetLayout(gap));

    emulator::Config sharedCommand;  // the command report has no id: it cannot share
    sharedCommand.layout[1].usbInterface = 0;
    EXPECT_FALSE(gadget::MakeGadgetLayout(sharedCommand));
}

TEST(FunctionFsDescriptors, LengthAndCountsMatchTheInterfaces) {
    const auto layout = gadget::MakeGadgetLayout(emulator::Config{});
    ASSERT_TRUE(layout);
    const std::vector<uint8_t> blob = gadget::FunctionFsDescriptors(*layout);
    const auto le32 = [&blob](std::size_t at) {
        return uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8 | uint32_t(blob[at + 2]) << 16 |
               uint32_t(blob[at + 3]) << 24;
    };
    EXPECT_EQ(le32(0), 3u);  // descriptors, version 2
    EXPECT_EQ(le32(4), blob.size());
    EXPECT_EQ(le32(12), 6u);  // full speed: interface, HID, endpoint per interface
    EXPECT_EQ(le32(16), 6u);
    EXPECT_EQ(blob.size(), 20u + 2 * 2 * (9 + 9 + 7));
    // The HID descriptor of interface 1 names its report descriptor's length.
    const std::size_t hid1 = 20 + 25 + 9;
    EXPECT_EQ(blob[hid1 + 1], 0x21);
    EXPECT_EQ(blob[hid1 + 7] | blob[hid1 + 8] << 8,
              int(layout->interfaces[1].reportDescriptor.size()));
}

}  // namespace

namespace {

// The mouse of mi_00 has no report ids: its reports go out without the id byte the controller
// puts in front; the collections of mi_01 keep theirs.
TEST(GadgetLayout, InputReportsLoseTheIdByteOnlyWhereTheInterfaceHasNoIds) {
    const auto layout = gadget::MakeGadgetLayout(emulator::Config{});
    ASSERT_TRUE(layout);
    const gadget::UsbInterface* mouse = gadget::InterfaceOfCollection(*layout, 0);
    const gadget::UsbInterface* consumer = gadget::InterfaceOfCollection(*layout, 2);
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(mouse->number, 0);
    EXPECT_EQ(consumer->number, 1);
    EXPECT_EQ(gadget::InterfaceOfCollection(*layout, 4), nullptr);
    EXPECT_EQ(gadget::InputReportOnWire(*mouse, {0x00, 0x01, 0x02, 0x03}),
              (std::vector<uint8_t>{0x01, 0x02, 0x03}));
    EXPECT_EQ(gadget::InputReportOnWire(*consumer, {0x02, 0x7F}),
              (std::vector<uint8_t>{0x02, 0x7F}));
    EXPECT_FALSE(gadget::InputReportOnWire(*consumer, {}));
}

}  // namespace
