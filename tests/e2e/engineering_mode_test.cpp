// The engineering mode end to end: the same window and handlers, every control shown, the update
// started by "Start Update" after a confirmation, one run at a time. And the plain window next to
// it, unchanged: fifteen visible controls, the update that starts by itself.
#include <algorithm>

#include "app/resources/engineering_layout.h"
#include "app/run_gate.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"

namespace e2e {
namespace {

namespace ids = control_ids;

constexpr Millis kSettle{2000};  // well past the selection of a controller plugged in at 0

int VisibleControls(HeadlessWindow& window) {
    return static_cast<int>(std::count_if(window.Controls().begin(), window.Controls().end(),
                                          [](const auto& c) { return c.visible; }));
}

// Offered once a controller of family 0x33 answered, in the engineering mode.
constexpr int kOfferedAfterAnswer[] = {
    ids::kStartUpdateButton,
    ids::kRescanButton,
    ids::kFirmwareVersionButton,
    ids::kBurnButton,
    ids::kVerifyButton,
    ids::kSaveEepromButton,
    ids::kTovikSaveButton,
    ids::kEraseButton,
    ids::kDebugUpdateButton,
    ids::kDfuUpdateButton,
    ids::kMemoryReadNextButton,
    ids::kMemoryWriteButton,
    ids::kMemoryWriteNextButton,
    ids::kMemoryAddressEdit,
    ids::kMouseCommandButton,
    ids::kCommandList,
    ids::kEraseStartEdit,
    ids::kEraseEndEdit,
    ids::kSensorReadButton,
    ids::kSensorWriteButton,
    ids::kSensorAddressEdit,
    ids::kFeatureInButton,
    ids::kFeatureOutButton,
    ids::kFeatureInIdList,
    ids::kFeatureOutIdList,
    ids::kFrameByte1,
    ids::kFrameByte8,
    ids::kMacroToDeviceButton,
    ids::kMacroFromDeviceButton,
    ids::kMacroSlotEdit,
    ids::kVendorIdEdit,
    ids::kProductIdEdit,
    ids::kProductEdit,
    ids::kManufacturerEdit,
    ids::kWriteUsbButton,
};

class EngineeringMode : public UpdaterTest {
  protected:
    EngineeringMode() { UseEngineeringMode(); }
};

TEST_F(EngineeringMode, ShowsTheControllerAndEveryFunctionButWritesNothingByItself) {
    VirtualController& controller = AddController();
    RunFor(kSettle);
    HeadlessWindow& window = Window();
    EXPECT_EQ(window.Template().caption, kEngineeringCaption);
    EXPECT_EQ(VisibleControls(window), static_cast<int>(window.Controls().size()));

    EXPECT_TRUE(CommandsOf(controller, kBootRequest).empty()) << Describe(controller.Log().All());
    EXPECT_TRUE(SectorReports(controller).empty());
    EXPECT_FALSE(UpdateTimersRunning());
    EXPECT_EQ(Control(ids::kVendorIdEdit).text, u"0x1a2b");
    for (int id : kOfferedAfterAnswer) {
        EXPECT_TRUE(Control(id).enabled) << id;
    }
    EXPECT_TRUE(Control(ids::kTovikSaveButton).visible);
    EXPECT_EQ(Control(ids::kEraseEndEdit).text, u"0x01fff");  // chip 0x3301: 8192 bytes
    EXPECT_FALSE(Control(ids::kDeviceList).enabled);
}

TEST_F(EngineeringMode, StartUpdateAsksFirstThenRunsTheWholeUpdate) {
    VirtualController& controller = AddController();
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    RunToTheEnd([&](HeadlessWindow& window) {
        window.RunFor(kSettle);
        ASSERT_TRUE(window.Click(ids::kStartUpdateButton));  // answered No
        window.RunFor(kSettle);
        EXPECT_TRUE(CommandsOf(controller, kBootRequest).empty());

        ASSERT_TRUE(window.Click(ids::kStartUpdateButton));  // answered Yes
        EXPECT_EQ(CommandsOf(controller, kBootRequest).size(), 1u);
        RunUntilSectors(window, controller, 3);

        // One run at a time: nothing that reaches the controller can be used while it writes
        // (every command of the window is pressed in UpdaterTest's
        // EveryCommandDuringTheUpdateLeavesTheControllerAlone).
        EXPECT_FALSE(Control(ids::kFirmwareVersionButton).enabled);
        EXPECT_FALSE(Control(ids::kBurnButton).enabled);
        EXPECT_TRUE(Control(ids::kExit).enabled);
        const auto queriesBefore = CommandsOf(controller, kVersionQuery).size();
        EXPECT_FALSE(window.Click(ids::kRescanButton));
        window.DeliverCommand(ids::kRescanButton, platform::ui::Notification::Clicked);
        window.DeliverCommand(ids::kStartUpdateButton, platform::ui::Notification::Clicked);
        EXPECT_EQ(CommandsOf(controller, kVersionQuery).size(), queriesBefore);
        EXPECT_EQ(CommandsOf(controller, kBootRequest).size(), 1u);

        ASSERT_TRUE(window.RunUntil([&] { return FinishedShown(); }, Millis(60000)));
    });
    EXPECT_TRUE(HoldsImage(controller));
    const auto boxes = Boxes();
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(boxes[1].request.buttons, platform::BoxButtons::YesNo);
    // After the run the device commands are offered again.
    EXPECT_TRUE(Control(ids::kStartUpdateButton).enabled);
    EXPECT_TRUE(Control(ids::kRescanButton).enabled);
}

TEST_F(EngineeringMode, RescanSelectsTheControllerAgainWithoutUpdatingIt) {
    VirtualController& controller = AddController();
    RunFor(kSettle);
    const auto queries = CommandsOf(controller, kVersionQuery).size();
    Run([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kRescanButton));
        window.RunFor(kSettle);
        window.Click(ids::kExit);
    });
    EXPECT_GT(CommandsOf(controller, kVersionQuery).size(), queries);
    EXPECT_TRUE(CommandsOf(controller, kBootRequest).empty());
}

// The plain window next to it: nothing of the engineering mode shows or changes its course.
TEST_F(UpdaterTest, ThePlainWindowShowsFifteenControlsAndUpdatesByItself) {
    VirtualController& controller = AddController();
    RunToTheEnd([&](HeadlessWindow& window) {
        EXPECT_EQ(VisibleControls(window), 15);
        EXPECT_EQ(window.Template().caption, u"FW Update V1.1");
        RunUntilSectors(window, controller, 1);
        EXPECT_EQ(VisibleControls(window), 15);
        // Held disabled by the run, as in the engineering mode, and given back at its end.
        EXPECT_FALSE(Control(ids::kFirmwareVersionButton).enabled);
        ASSERT_TRUE(window.RunUntil([&] { return FinishedShown(); }, Millis(60000)));
        EXPECT_TRUE(Control(ids::kFirmwareVersionButton).enabled);
        EXPECT_EQ(VisibleControls(window), 15);
    });
    EXPECT_TRUE(HoldsImage(controller));
    for (const auto& box : Boxes()) {
        EXPECT_NE(box.request.buttons, platform::BoxButtons::YesNo);  // no question asked
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Every command of the window, pressed and also delivered (to a hidden or disabled control too)
// in the middle of the update, in either mode: the controller sees no transfer from any of them,
// and the update finishes. Nothing here knows which commands reach the controller.
class EveryCommandDuringTheUpdate : public UpdaterTest,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(EveryCommandDuringTheUpdate, LeavesTheControllerAlone) {
    const bool engineering = GetParam();
    if (engineering)
        UseEngineeringMode();
    VirtualController& controller = AddController();
    if (engineering)
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);  // Start Update's question
    RunToTheEnd([&](HeadlessWindow& window) {
        window.RunFor(kSettle);
        if (engineering) {
            ASSERT_TRUE(window.Click(ids::kStartUpdateButton));
        }
        RunUntilSectors(window, controller, 3);
        const std::size_t before = controller.Log().All().size();
        for (const platform::ui::ControlSpec& control : window.Template().controls) {
            if (control.id == platform::ui::kNoControlId || control.id == ids::kExit)
                continue;
            window.Click(control.id);  // refused when disabled or hidden
            window.DeliverCommand(control.id, platform::ui::Notification::Clicked);
            window.DeliverCommand(control.id, platform::ui::Notification::SelectionChange);
            EXPECT_EQ(controller.Log().All().size(), before)
                << "control " << control.id << " reached the controller";
        }
        ASSERT_TRUE(window.RunUntil([&] { return FinishedShown(); }, Millis(60000)));
    });
    EXPECT_TRUE(HoldsImage(controller));
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryCommandDuringTheUpdate, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? std::string("Engineering") : std::string("Plain");
                         });

}  // namespace
}  // namespace e2e
