// Two identical controllers (same ids, strings and chip) updated at once: each run follows its own
// controller by its USB port, and its sectors go to that controller's large-report interface
// alone, also when the two controllers' nodes interleave and both re-enumerate at the same moment.
#include <gtest/gtest.h>

#include "tests/cli/cli_rig.h"
#include "tests/support/interface_slice.h"

namespace cli_test {
namespace {

using test_support::InterfaceSlice;

constexpr std::size_t kCommandIndex = 0;  // in the default layout
constexpr std::size_t kKeyboardIndex = 1;
constexpr std::size_t kConsumerIndex = 2;
constexpr std::size_t kLargeReportIndex = 3;

// `first`'s command interface, then every interface of `second`, then the rest of `first`.
std::vector<platform::SimBus::DeviceId> AttachInterleaved(CliRig& rig, VirtualController& first,
                                                          VirtualController& second) {
    return {
        rig.bus->Attach(std::make_shared<InterfaceSlice>(first.Device(),
                                                         std::vector<std::size_t>{kCommandIndex})),
        rig.bus->Attach(second.Device()),
        rig.bus->Attach(std::make_shared<InterfaceSlice>(
            first.Device(),
            std::vector<std::size_t>{kKeyboardIndex, kConsumerIndex, kLargeReportIndex})),
    };
}

void ExpectBothUpdatedApart(CliRig& rig, const VirtualController& a, const VirtualController& b) {
    for (const VirtualController* controller : {&a, &b}) {
        EXPECT_TRUE(CliRig::HoldsImage(*controller));
        EXPECT_EQ(controller->Log().LargeSets(0x0A).size(), static_cast<std::size_t>(kSectorCount));
        EXPECT_EQ(controller->Flash().erases, 1);
        EXPECT_EQ(controller->CurrentMode(), emulator::Mode::Application);
    }
    EXPECT_EQ(rig.ResultOf(PortOf(1))["result"].String(), "finished");
    EXPECT_EQ(rig.ResultOf(PortOf(2))["result"].String(), "finished");
}

TEST(IdenticalControllers, InterleavedNodesEachControllerGetsItsOwnSectors) {
    CliRig rig;
    VirtualController& a = rig.Add(ControllerAt(1), false);
    VirtualController& b = rig.Add(ControllerAt(2), false);
    AttachInterleaved(rig, a, b);

    EXPECT_EQ(rig.Run({"update", "--all", "--json", "-q"}), 0) << rig.Out();
    ExpectBothUpdatedApart(rig, a, b);
}

// Both are asked for their boot loader in the same turn and are off the bus at the same time;
// when they come back, the listing holds them the other way round, interleaved again.
TEST(IdenticalControllers, ReEnumeratingAtTheSameMomentTheyNeverSwap) {
    CliRig rig;
    VirtualController& a = rig.Add(ControllerAt(1), false);
    VirtualController& b = rig.Add(ControllerAt(2), false);
    const auto ids = AttachInterleaved(rig, a, b);
    rig.At(300ms, [&] {
        ASSERT_FALSE(a.Present());  // both re-enumerate now
        ASSERT_FALSE(b.Present());
        for (const auto id : ids) rig.bus->Detach(id);
        AttachInterleaved(rig, b, a);
    });

    EXPECT_EQ(rig.Run({"update", "--all", "--json", "-q"}), 0) << rig.Out();
    ExpectBothUpdatedApart(rig, a, b);
    const auto paths = rig.bus->ListInterfaces(platform::InterfaceClass::Hid).value();
    ASSERT_EQ(paths.size(), 8u);
    EXPECT_EQ(paths[0], b.PathOf(emulator::InterfaceRole::Command));  // the order changed
}

}  // namespace
}  // namespace cli_test
