// `ostrel-flash update`: several controllers written at once, each through its own flash job at
// the window's pace; each flash compared byte for byte; faults among healthy controllers.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/cli_rig.h"

namespace cli_test {
namespace {

// What a sector write leaves in the controller's log: one report 0x0A per sector.
std::size_t SectorReports(const VirtualController& controller) {
    return controller.Log().LargeSets(0x0A).size();
}

// Controller `k` with the pace of real hardware: 3 ms per transfer, 0.7 s to re-enumerate.
emulator::Config PacedControllerAt(int k) {
    emulator::Config config = ControllerAt(k);
    config.transferLatency = 3ms;
    config.reEnumerationDelay = 700ms;
    return config;
}

// How long one controller's update takes on the virtual clock, from the tool's start.
Millis OneControllerTime() {
    CliRig rig;
    rig.Add(PacedControllerAt(1));
    EXPECT_EQ(rig.Run({"update"}), 0) << rig.Err();
    return rig.clock->Now();
}

class AtOnce : public ::testing::TestWithParam<int> {};

TEST_P(AtOnce, EveryControllerHoldsTheImageAndTheyAreWrittenTogether) {
    const int count = GetParam();
    CliRig rig;
    for (int k = 1; k <= count; ++k) rig.Add(PacedControllerAt(k));

    EXPECT_EQ(rig.Run({"update", "--all", "--json", "-q"}), 0) << rig.Err();

    const auto objects = rig.JsonObjects();
    ASSERT_EQ(objects.size(), static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
        SCOPED_TRACE(PortOf(k));
        const VirtualController& controller = *rig.controllers[k - 1];
        EXPECT_TRUE(CliRig::HoldsImage(controller));
        EXPECT_EQ(controller.CurrentMode(), emulator::Mode::Application);
        // Its own sectors and no other's: exactly one report per sector reached it.
        EXPECT_EQ(SectorReports(controller), static_cast<std::size_t>(kSectorCount));
        const JsonValue result = rig.ResultOf(PortOf(k));
        ASSERT_TRUE(result.IsObject());
        EXPECT_EQ(result["result"].String(), "finished");
        EXPECT_EQ(result["sectors_confirmed"].Number(), kSectorCount);
        EXPECT_EQ(result["chip_id_before"].String(), "3301");
        EXPECT_EQ(result["chip_id_after"].String(), "3301");
        EXPECT_EQ(result["firmware_before"].Number(), 0x15);
        EXPECT_TRUE(result["failure"].IsNull());
    }
    // At once, not one after the other: eight take hardly longer than one (a pause inside one
    // controller's step lets the others take theirs).
    const Millis one = OneControllerTime();
    EXPECT_LT(rig.clock->Now(), one + one / 10) << "one: " << one.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Controllers, AtOnce, ::testing::Values(1, 2, 8));

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

// A controller pulled out after its fourth sector, one that refuses the boot request and one
// found in its boot loader, among two healthy ones: the healthy ones and the recovered one
// finish, the faulty ones fail with their stage, and the exit status says so.
TEST(Faults, AmongHealthyControllersOnlyTheFaultyOnesFailWithTheirStage) {
    CliRig rig;
    VirtualController& healthy1 = rig.Add(ControllerAt(1));
    VirtualController& pulled = rig.Add(ControllerAt(2));
    VirtualController& refusing = rig.Add(ControllerAt(3));
    emulator::Config inBoot = ControllerAt(4);
    inBoot.startInBootLoader = true;
    VirtualController& recovered = rig.Add(inBoot);
    VirtualController& healthy5 = rig.Add(ControllerAt(5));
    pulled.UnplugAfter(TransferKind::LargeSet, 4);
    refusing.RefuseBootRequest(true);

    EXPECT_EQ(rig.Run({"update", "--all", "--json"}), 1) << rig.Err();

    for (VirtualController* controller : {&healthy1, &recovered, &healthy5}) {
        EXPECT_TRUE(CliRig::HoldsImage(*controller));
        EXPECT_EQ(controller->CurrentMode(), emulator::Mode::Application);
    }
    EXPECT_EQ(rig.ResultOf(PortOf(1))["result"].String(), "finished");
    EXPECT_EQ(rig.ResultOf(PortOf(5))["result"].String(), "finished");

    // Recovered from its boot loader, as the window does: no boot request, every sector.
    const JsonValue boot = rig.ResultOf(PortOf(4));
    EXPECT_EQ(boot["result"].String(), "finished");
    EXPECT_EQ(boot["chip_id_before"].String(), "3300");
    EXPECT_EQ(boot["chip_id_after"].String(), "3301");
    EXPECT_EQ(recovered.Flash().erases, 0);

    const JsonValue pulledOut = rig.ResultOf(PortOf(2));
    EXPECT_EQ(pulledOut["result"].String(), "failed");
    EXPECT_EQ(pulledOut["failure"]["stage"].String(), "sectors");
    EXPECT_EQ(pulledOut["failure"]["sector"].Number(), 3);
    EXPECT_EQ(pulledOut["failure"]["outcome"].String(), "SectorFailed");
    EXPECT_EQ(pulledOut["failure"]["message"].String(), "無法寫入 Sector No:3");
    EXPECT_EQ(pulledOut["sectors_confirmed"].Number(), 3);
    EXPECT_TRUE(pulledOut["chip_id_after"].IsNull());

    const JsonValue refused = rig.ResultOf(PortOf(3));
    EXPECT_EQ(refused["result"].String(), "failed");
    EXPECT_EQ(refused["failure"]["stage"].String(), "boot");
    EXPECT_TRUE(refused["failure"]["sector"].IsNull());
    EXPECT_EQ(refused["failure"]["message"].String(), "無法清除Code Flash");
    EXPECT_EQ(refused["sectors_confirmed"].Number(), 0);
    EXPECT_EQ(refusing.Log().LargeSets(0x0A).size(), 0u);
    EXPECT_NE(rig.Err().find("3 finished, 2 failed"), std::string::npos) << rig.Err();
}

// The text line of a failure names the stage, the sector and the program's message.
TEST(Faults, TheTextLineOfAFailureNamesStageSectorAndMessage) {
    CliRig rig;
    rig.Add(ControllerAt(1)).UnplugAfter(TransferKind::LargeSet, 6);
    EXPECT_EQ(rig.Run({"update", "-q"}), 1);
    const std::string prefix =
        "3-1.1: failed at sectors (sector 5): 無法寫入 Sector No:5; 5/12 sectors, ";
    EXPECT_EQ(rig.Out().rfind(prefix, 0), 0u) << rig.Out();
    EXPECT_TRUE(rig.Out().ends_with(" s\n")) << rig.Out();
    EXPECT_EQ(std::count(rig.Out().begin(), rig.Out().end(), '\n'), 1);
    EXPECT_EQ(rig.Err(), "");  // -q
}

}  // namespace
}  // namespace cli_test
