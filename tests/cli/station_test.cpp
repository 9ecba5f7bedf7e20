// `ostrel-flash station`: every controller plugged in is updated as it arrives, several at once,
// until interrupted; a controller is updated again only after it was unplugged.
#include <gtest/gtest.h>

#include "tests/cli/cli_rig.h"

namespace cli_test {
namespace {

int ResultsFor(const CliRig& rig, const std::string& port) {
    int count = 0;
    for (const JsonValue& object : rig.JsonObjects()) {
        if (object["port"].String() == port)
            ++count;
    }
    return count;
}

TEST(Station, ArrivalsDuringRunsAreUpdatedAtOnceAndOnlyOnceWhileAttached) {
    CliRig rig;
    VirtualController& first = rig.Add(ControllerAt(1));
    VirtualController& second = rig.Add(ControllerAt(2), false);
    VirtualController& third = rig.Add(ControllerAt(3), false);
    rig.At(3s, [&] { rig.Attach(second); });  // while the first one's sectors are written
    rig.At(6s, [&] { rig.Attach(third); });
    // The first one is unplugged after its run and plugged in again: it is updated again.
    rig.At(25s, [&] { first.Unplug(); });
    rig.At(27s, [&] { first.Replug(); });
    rig.InterruptAt(60s);

    EXPECT_EQ(rig.Run({"station", "--json"}), 0) << rig.Err();

    EXPECT_EQ(ResultsFor(rig, PortOf(1)), 2);
    EXPECT_EQ(ResultsFor(rig, PortOf(2)), 1);
    EXPECT_EQ(ResultsFor(rig, PortOf(3)), 1);
    for (const JsonValue& object : rig.JsonObjects())
        EXPECT_EQ(object["result"].String(), "finished");
    EXPECT_EQ(first.Flash().erases, 2);
    // Attached until the end, never written twice.
    EXPECT_EQ(second.Flash().erases, 1);
    EXPECT_EQ(third.Flash().erases, 1);
    for (const VirtualController* controller : {&first, &second, &third})
        EXPECT_TRUE(CliRig::HoldsImage(*controller));
    // Written at once: the third arrived 6 s after the start and was done well before the first
    // one's second run began.
    const auto& objects = rig.JsonObjects();
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]["port"].String(), PortOf(1));
    EXPECT_EQ(objects[1]["port"].String(), PortOf(2));
    EXPECT_EQ(objects[2]["port"].String(), PortOf(3));
    EXPECT_EQ(objects[3]["port"].String(), PortOf(1));
}

// A controller that failed is not tried again while it stays attached; pulled out and plugged in
// again (it comes back in its boot loader), it is recovered.
TEST(Station, AFailedControllerIsTriedAgainOnlyAfterItWasUnplugged) {
    CliRig rig;
    VirtualController& controller = rig.Add(ControllerAt(1));
    controller.UnplugAfter(TransferKind::LargeSet, 2);
    rig.At(20s, [&] { controller.Replug(); });
    rig.InterruptAt(45s);

    EXPECT_EQ(rig.Run({"station", "--json"}), 1) << rig.Err();

    const auto objects = rig.JsonObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["result"].String(), "failed");
    EXPECT_EQ(objects[0]["failure"]["stage"].String(), "sectors");
    EXPECT_EQ(objects[1]["result"].String(), "finished");
    EXPECT_EQ(objects[1]["chip_id_before"].String(), "3300");  // its boot loader
    EXPECT_TRUE(CliRig::HoldsImage(controller));
}

TEST(Station, AFailedControllerThatStaysAttachedIsNotTriedAgain) {
    CliRig rig;
    rig.Add(ControllerAt(1)).RefuseBootRequest(true);
    rig.InterruptAt(10s);

    EXPECT_EQ(rig.Run({"station", "--json"}), 1) << rig.Err();

    const auto objects = rig.JsonObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["failure"]["stage"].String(), "boot");
    EXPECT_EQ(rig.controllers[0]->Log().Commands(0xC4, 0x05).size(), 1u);  // one boot request
}

// Ctrl-C takes no new controller and waits for the runs in progress.
TEST(Station, TheFirstInterruptWaitsForTheRunsAndTakesNoNewController) {
    CliRig rig;
    VirtualController& running = rig.Add(ControllerAt(1));
    VirtualController& late = rig.Add(ControllerAt(2), false);
    rig.InterruptAt(5s);
    rig.At(6s, [&] { rig.Attach(late); });

    EXPECT_EQ(rig.Run({"station"}), 0) << rig.Err();

    EXPECT_TRUE(CliRig::HoldsImage(running));
    EXPECT_EQ(late.Log().Count(TransferKind::AnySet), 0u);
    EXPECT_NE(rig.Err().find("waiting for 1 run(s) in progress to end"), std::string::npos)
        << rig.Err();
    EXPECT_NE(rig.Out().find("3-1.1: finished"), std::string::npos) << rig.Out();
}

TEST(Station, AnInterruptWithoutRunsEndsAtOnce) {
    CliRig rig;
    rig.InterruptAt(2s);
    EXPECT_EQ(rig.Run({"station", "--json"}), 0);
    EXPECT_EQ(rig.Out(), "");
    EXPECT_LT(rig.clock->Now(), 2s + 100ms);
}

}  // namespace
}  // namespace cli_test
