// After the restart the controller must come back on its port running the firmware: a controller
// that stays away, or comes back in its boot loader, fails at the check although every sector
// was confirmed.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/cli/cli_rig.h"
#include "tests/support/forwarding_device.h"

namespace cli_test {
namespace {

// A controller whose boot loader takes over again after the restart (the firmware does not
// start): it comes back with the boot loader's chip id.
class BootLoaderAfterRestart final : public test_support::ForwardingDevice {
  public:
    using ForwardingDevice::ForwardingDevice;
    std::vector<platform::SimInterface> Interfaces() override {
        auto interfaces = Inner().Interfaces();
        if (restarted_) {
            for (auto& ifc : interfaces) ifc.attributes.versionNumber = 0x3300;
        }
        return interfaces;
    }
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override {
        const bool taken = Inner().SetFeature(index, data, length);
        if (taken && IsRestart(data, length))
            restarted_ = true;
        return taken;
    }

  private:
    std::atomic<bool> restarted_{false};
};

TEST(CheckAfterRestart, AControllerThatDoesNotComeBackFails) {
    CliRig rig;
    VirtualController& controller = rig.Add(ControllerAt(1), false);
    rig.bus->Attach(std::make_shared<GoneAtRestart>(controller.Device()));

    EXPECT_EQ(rig.Run({"update", "--json", "-q"}), 1);

    const JsonValue result = rig.ResultOf(PortOf(1));
    EXPECT_EQ(result["result"].String(), "failed");
    EXPECT_EQ(result["failure"]["stage"].String(), "check");
    EXPECT_EQ(result["failure"]["outcome"].String(), "NotBack");
    EXPECT_EQ(result["sectors_confirmed"].Number(), kSectorCount);
    EXPECT_TRUE(result["chip_id_after"].IsNull());
    EXPECT_TRUE(result["firmware_after"].IsNull());
    EXPECT_GE(result["seconds"].Number(), 15.0 + 10.0);
}

TEST(CheckAfterRestart, AControllerBackInItsBootLoaderFails) {
    CliRig rig;
    VirtualController& controller = rig.Add(ControllerAt(1), false);
    rig.bus->Attach(std::make_shared<BootLoaderAfterRestart>(controller.Device()));

    EXPECT_EQ(rig.Run({"update", "--json", "-q"}), 1);

    const JsonValue result = rig.ResultOf(PortOf(1));
    EXPECT_EQ(result["failure"]["stage"].String(), "check");
    EXPECT_EQ(result["failure"]["outcome"].String(), "BootLoaderAfterRestart");
    EXPECT_EQ(result["chip_id_after"].String(), "3300");
}

}  // namespace
}  // namespace cli_test
