// The device table as the updater builds it, against a virtual controller on the process bus.
#include <gtest/gtest.h>

#include "ostrel/hid_client.h"
#include "platform/hid_bus.h"
#include "rig.h"

namespace emulator {
namespace {

using testing::Rig;

// Each test gets a fresh Rig whose bus is installed as the process-wide HID bus for the test and
// removed again in TearDown, so every CHidClient made in a test sees only this rig's controller.
class HidClientListing : public ::testing::Test {
  protected:
    void SetUp() override {
        // The aliasing shared_ptr shares ownership of the whole rig but points at its bus, so the
        // installed bus keeps the rig, and with it the controller on the bus, alive as long as it
        // stays installed.
        platform::InstallHidBus(std::shared_ptr<platform::HidBus>(rig_, &rig_->bus));
    }
    void TearDown() override { platform::InstallHidBus(nullptr); }

    // Collects the table's paths in index order, 0 up to the recognized count, for comparison with
    // the controller's own path list.
    static std::vector<std::u16string> Paths(const CHidClient& table) {
        std::vector<std::u16string> paths;
        for (int i = 0; i < table.GetRecognizedDevices(); ++i) paths.push_back(table.GetDevice(i));
        return paths;
    }

    std::shared_ptr<Rig> rig_ = std::make_shared<Rig>();
};

TEST_F(HidClientListing, VersionListFindsEveryCollectionWithTheChipId) {
    const uint16_t supported[] = {0x3300, 0x3301};
    CHidClient table;
    // With two accepted chip ids the call returns 1 when devices were found; every collection of
    // the controller then has its own entry, four in all, each with the controller's identity.
    ASSERT_EQ(table.CreateDeviceTable(supported, 2, true), 1);
    ASSERT_EQ(table.GetRecognizedDevices(), 4);
    EXPECT_EQ(Paths(table), rig_->controller->Paths());
    EXPECT_EQ(table.GetDevice(0), rig_->controller->PathOf(InterfaceRole::Command));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table.GetDeviceVer(i), 0x3301) << i;
        EXPECT_EQ(table.GetDeviceVID(i), 0x1A2B) << i;
        EXPECT_EQ(table.GetDevicePID(i), 0x0331) << i;
        EXPECT_EQ(std::u16string(table.GetDeviceName(i)), u"Ostrel Gaming Mouse") << i;
        EXPECT_EQ(std::u16string(table.GetVendorName(i)), u"Ostrel") << i;
    }
}

TEST_F(HidClientListing, BootLoaderIsListedWithItsOwnChipId) {
    ASSERT_TRUE(rig_->Send({0xC4, 0x05, 0x10, 0x00, 0x00}));
    const uint16_t supported[] = {0x3300, 0x3301};
    CHidClient table;
    // After the 0xC4 0x05 command the controller leaves the bus, so the table finds nothing (0)
    // until 500 ms of virtual time have passed; it then comes back reporting 0x3300, which a list
    // holding only 0x3301 does not match.
    EXPECT_EQ(table.CreateDeviceTable(supported, 2, true), 0);  // off the bus while it restarts
    rig_->Advance(platform::Millis(500));
    ASSERT_EQ(table.CreateDeviceTable(supported, 2, true), 1);
    ASSERT_EQ(table.GetRecognizedDevices(), 4);
    EXPECT_EQ(table.GetDeviceVer(0), 0x3300);
    const uint16_t applicationOnly[] = {0x3301};
    EXPECT_EQ(table.CreateDeviceTable(applicationOnly, 1, true), 0);
}

TEST_F(HidClientListing, MouseClassListsTheCommandInterfaceOnly) {
    // The overload taking vendor and product id pairs yields only the command interface, one path,
    // not all four collections.
    const SUsbId ids[] = {{0x1A2B, 0x0331}};
    CHidClient table;
    ASSERT_EQ(table.CreateDeviceTable(ids, 1), 1);
    EXPECT_EQ(Paths(table),
              std::vector<std::u16string>{rig_->controller->PathOf(InterfaceRole::Command)});
}

}  // namespace
}  // namespace emulator
