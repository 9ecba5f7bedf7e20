// Ctrl-C during `update`: the first lets the runs in progress end (and ends those that wrote
// nothing yet), a second stops at once and tells, per controller, what it leaves half-written and
// where. No sector goes out after it.
#include <gtest/gtest.h>

#include "tests/cli/cli_rig.h"

namespace cli_test {
namespace {

TEST(Interrupt, TheFirstLetsTheWritesEnd) {
    CliRig rig;
    VirtualController& a = rig.Add(ControllerAt(1));
    VirtualController& b = rig.Add(ControllerAt(2));
    rig.InterruptAt(5s);

    EXPECT_EQ(rig.Run({"update", "--all"}), 0) << rig.Err();

    EXPECT_TRUE(CliRig::HoldsImage(a));
    EXPECT_TRUE(CliRig::HoldsImage(b));
    EXPECT_NE(rig.Err().find("waiting for 2 run(s) in progress to end; Ctrl-C again stops at "
                             "once and leaves them half-written"),
              std::string::npos)
        << rig.Err();
}

struct SecondInterrupt {
    Millis at;
    const char* stage;
    const char* told;  // what the second interrupt tells of the controller at port 3-1.1
    int sector;        // the sector the failure names; -1: none
};

class SecondInterrupts : public ::testing::TestWithParam<SecondInterrupt> {};

TEST_P(SecondInterrupts, StopAtOnceSayingWhatIsLeftHalfWrittenAndWhere) {
    const SecondInterrupt c = GetParam();
    CliRig rig;
    VirtualController& a = rig.Add(ControllerAt(1));
    VirtualController& b = rig.Add(ControllerAt(2));
    rig.InterruptAt(c.at - 200ms);
    std::size_t sentBefore = 0;
    rig.At(c.at, [&] {
        sentBefore = a.Log().LargeSets(0x0A).size();
        rig.interrupts.Interrupt();
    });

    EXPECT_EQ(rig.Run({"update", "--all", "--json"}), 1);

    EXPECT_EQ(a.Log().LargeSets(0x0A).size(), sentBefore);  // nothing more went out
    EXPECT_NE(rig.Err().find(std::string("stopped, left half-written: port 3-1.1: ") + c.told),
              std::string::npos)
        << rig.Err();
    EXPECT_NE(rig.Err().find("left half-written: port 3-1.2: "), std::string::npos);
    const JsonValue result = rig.ResultOf(PortOf(1));
    EXPECT_EQ(result["result"].String(), "failed");
    EXPECT_EQ(result["failure"]["outcome"].String(), "Interrupted");
    EXPECT_EQ(result["failure"]["stage"].String(), c.stage);
    if (c.sector < 0)
        EXPECT_TRUE(result["failure"]["sector"].IsNull());
    else
        EXPECT_EQ(result["failure"]["sector"].Number(), c.sector);
    EXPECT_EQ(rig.ResultOf(PortOf(2))["result"].String(), "failed");
    EXPECT_FALSE(CliRig::HoldsImage(b));
}

// Sector k (from 0) of the first controller goes out at 2.14 + k s and is confirmed a second
// later.
INSTANTIATE_TEST_SUITE_P(
    Stages, SecondInterrupts,
    ::testing::Values(
        SecondInterrupt{700ms, "boot",
                        "the code flash is cleared and the boot loader was awaited; the "
                        "controller has no firmware until it is updated again",
                        -1},
        SecondInterrupt{6500ms, "sectors",
                        "the firmware was being written (sector 5 of 12); the controller keeps "
                        "running its boot loader, without firmware, until it is updated again",
                        4}));

// A controller that this user may not open (the udev rule not applied yet) has had nothing
// written when Ctrl-C comes: its run ends at once, while the other's write goes on.
TEST(Interrupt, ARunThatWroteNothingEndsAtTheFirst) {
    CliRig rig;
    VirtualController& writing = rig.Add(ControllerAt(1));
    VirtualController& waiting = rig.Add(ControllerAt(2), false);
    rig.bus->Attach(std::make_shared<UdevDelay>(waiting.Device(), kNever));
    rig.InterruptAt(1s);

    EXPECT_EQ(rig.Run({"update", "--all", "--json"}), 1);

    EXPECT_TRUE(CliRig::HoldsImage(writing));
    const JsonValue cancelled = rig.ResultOf(PortOf(2));
    EXPECT_EQ(cancelled["failure"]["stage"].String(), "access");
    EXPECT_EQ(cancelled["failure"]["outcome"].String(), "Interrupted");
    EXPECT_EQ(cancelled["failure"]["message"].String(), "interrupted before anything was written");
    EXPECT_LT(cancelled["seconds"].Number(), 1.1);
    EXPECT_EQ(waiting.Log().Count(TransferKind::AnySet), 0u);
}

}  // namespace
}  // namespace cli_test
