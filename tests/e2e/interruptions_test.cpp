// The update interrupted: the controller pulled out at each step of the run, and the user
// closing the window in the middle of it. Nothing may hang or crash, and "Finished!" may only
// appear when the controller's flash holds the image.
#include <functional>
#include <ostream>
#include <string>

#include "app_support/control_ids.h"
#include "e2e_fixture.h"
#include "platform/text.h"

namespace e2e {
namespace {

namespace ids = control_ids;
using emulator::Mode;

// ---- Unplugged --------------------------------------------------------------------------------

struct UnplugCase {
    const char* name;
    // Before the window starts (the selection runs inside its start-up).
    std::function<void(VirtualController&)> before;
    // In the user script, while the run goes on.
    std::function<void(HeadlessWindow&, VirtualController&)> during;
    std::vector<std::u16string> boxes;
    bool imageComplete;  // the flash holds the whole image at the end
};

void PrintTo(const UnplugCase& c, std::ostream* os) {
    *os << c.name;
}

void Nothing(VirtualController&) {}
void NothingDuring(HeadlessWindow&, VirtualController&) {}

std::function<void(VirtualController&)> UnplugAfterSector(int k) {
    return [k](VirtualController& c) { c.UnplugAfter(TransferKind::LargeSet, k + 1); };
}

std::u16string SectorFailure(int index) {
    return std::u16string(kCannotWriteSector) + platform::DecimalText(index);
}

bool BootRequestSent(const VirtualController& c) {
    return !CommandsOf(c, kBootRequest).empty();
}

const UnplugCase kUnplugCases[] = {
    {"BeforeTheVersionAnswer",
     [](VirtualController& c) { c.UnplugAfter(TransferKind::CommandSet, 1); },
     NothingDuring,
     {},
     false},
    {"DuringTheBootWait",
     Nothing,
     [](HeadlessWindow& w, VirtualController& c) {
         ASSERT_TRUE(w.RunUntil([&] { return BootRequestSent(c); }, 5s));
         c.Unplug();
     },
     {std::u16string(kCannotClearFlash)},
     false},
    {"DuringTheBootWaitBackThreeSecondsLater",
     Nothing,
     [](HeadlessWindow& w, VirtualController& c) {
         ASSERT_TRUE(w.RunUntil([&] { return BootRequestSent(c); }, 5s));
         c.Unplug();
         w.RunFor(3s);
         c.Replug();  // comes back in its boot loader: its flash was erased
     },
     {std::u16string(kFinished)},
     true},
    {"AfterSector0", UnplugAfterSector(0), NothingDuring, {SectorFailure(0)}, false},
    {"AfterSector5", UnplugAfterSector(5), NothingDuring, {SectorFailure(5)}, false},
    {"AfterSector10", UnplugAfterSector(10), NothingDuring, {SectorFailure(10)}, false},
    // Every sector arrived, but the status of the last one was never read.
    {"AfterSector11", UnplugAfterSector(11), NothingDuring, {SectorFailure(11)}, true},
    // The status of the last sector was read; the write end or the restart finds no device, so
    // the user is told to plug the controller in again instead of "Finished!".
    {"BeforeTheWriteEnd",
     Nothing,
     [](HeadlessWindow& w, VirtualController& c) {
         RunUntilSectors(w, c, kSectorCount);
         c.UnplugAfter(TransferKind::CommandGet, 1);
     },
     {std::u16string(kNotRestarted)},
     true},
    {"BeforeTheRestart",
     Nothing,
     [](HeadlessWindow& w, VirtualController& c) {
         ASSERT_TRUE(w.RunUntil([&] { return !CommandsOf(c, kWriteEnd).empty(); }, 20s));
         c.Unplug();
     },
     {std::u16string(kNotRestarted)},
     true},
};

class Unplugged : public UpdaterTest, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(Unplugged, NoHangNoCrashAndFinishedOnlyWithTheWholeImage) {
    const UnplugCase& param = GetParam();
    VirtualController& controller = AddController();
    param.before(controller);

    RunToTheEnd([&](HeadlessWindow& window) { param.during(window, controller); });

    EXPECT_EQ(BoxTexts(), param.boxes);
    for (const auto& box : Boxes()) {
        EXPECT_EQ(box.request.icon, box.request.text == kFinished ? platform::BoxIcon::Information
                                                                  : platform::BoxIcon::Error);
    }
    EXPECT_EQ(HoldsImage(controller), param.imageComplete);
    if (FinishedShown()) {
        EXPECT_TRUE(HoldsImage(controller));
    }
    EXPECT_EQ(controller.HungTransfers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, Unplugged, ::testing::ValuesIn(kUnplugCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The user closes the window ---------------------------------------------------------------

struct WayOut {
    const char* name;
    std::function<bool(HeadlessWindow&)> press;
};

struct Moment {
    const char* name;
    std::function<bool(const VirtualController&)> reached;
    // A part of the question that names what is being written at that moment.
    std::u16string_view told;
};

const WayOut kWaysOut[] = {
    {"Exit", [](HeadlessWindow& w) { return w.Click(ids::kExit); }},
    {"Esc", [](HeadlessWindow& w) { return w.PressEscape(); }},
    {"CloseBox", [](HeadlessWindow& w) { return w.PressClose(); }},
};

const Moment kMoments[] = {
    {"DuringTheBootWait", [](const VirtualController& c) { return BootRequestSent(c); },
     u"Code Flash 已清除"},
    {"DuringTheSectors", [](const VirtualController& c) { return SectorReports(c).size() >= 4; },
     u"正在將韌體寫入控制器的 Flash (Sector 4 / 12)"},
    {"BeforeTheRestart",
     [](const VirtualController& c) { return !CommandsOf(c, kWriteEnd).empty(); },
     u"(Sector 12 / 12)"},
};

void PrintTo(const std::tuple<WayOut, Moment>& p, std::ostream* os) {
    *os << std::get<0>(p).name << " " << std::get<1>(p).name;
}

class ClosedDuringTheUpdate : public UpdaterTest,
                              public ::testing::WithParamInterface<std::tuple<WayOut, Moment>> {
  protected:
    // The one box shown is the question, Yes/No with No as its default, naming what is written.
    void ExpectTheQuestion(const Moment& moment) {
        const auto boxes = Boxes();
        ASSERT_FALSE(boxes.empty());
        const platform::BoxRequest& question = boxes.front().request;
        EXPECT_EQ(question.buttons, platform::BoxButtons::YesNo);
        EXPECT_TRUE(question.defaultNo);
        EXPECT_NE(question.text.find(moment.told), std::u16string::npos)
            << platform::ToUtf8(question.text);
    }
};

// Yes: the window closes at once and the run with it; nothing reaches the controller afterwards.
TEST_P(ClosedDuringTheUpdate, AsksFirstAndYesEndsTheRunAtOnce) {
    const auto& [way, moment] = GetParam();
    VirtualController& controller = AddController();
    Millis endedAt{-1};
    std::size_t transfersAtEnd = 0;

    const int result = Run([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.RunUntil([&] { return moment.reached(controller); }, 20s));
        endedAt = backend_.Now();
        transfersAtEnd = controller.Log().Count(TransferKind::Any);
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        EXPECT_TRUE(way.press(window));
        EXPECT_FALSE(window.IsRunning());
        window.RunFor(5s);  // the run has ended: no time passes, no timer fires
    });

    EXPECT_EQ(result, platform::ui::kIdCancel);
    EXPECT_EQ(backend_.Now(), endedAt);
    ExpectTheQuestion(moment);
    EXPECT_EQ(Boxes().size(), 1u);
    dialog_.reset();
    backend_.Clock().Advance(60s);
    EXPECT_EQ(controller.Log().Count(TransferKind::Any), transfersAtEnd);
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
}

// No (the default): the window stays and the run goes on to "Finished!" with the whole image.
TEST_P(ClosedDuringTheUpdate, NoKeepsTheWindowAndTheRunFinishes) {
    const auto& [way, moment] = GetParam();
    VirtualController& controller = AddController();

    RunToTheEnd([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.RunUntil([&] { return moment.reached(controller); }, 20s));
        backend_.QueueBoxAnswer(platform::BoxResult::No);
        EXPECT_TRUE(way.press(window));
        EXPECT_TRUE(window.IsRunning());
    });

    ExpectTheQuestion(moment);
    EXPECT_TRUE(FinishedShown());
    EXPECT_TRUE(HoldsImage(controller));
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
}

INSTANTIATE_TEST_SUITE_P(WaysAndMoments, ClosedDuringTheUpdate,
                         ::testing::Combine(::testing::ValuesIn(kWaysOut),
                                            ::testing::ValuesIn(kMoments)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// Before the update begins and after "Finished!", the window closes without a question.
TEST_F(UpdaterTest, ClosingWithoutARunAsksNothing) {
    VirtualController& controller = AddController();
    RunToTheEnd();
    EXPECT_TRUE(FinishedShown());
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_TRUE(HoldsImage(controller));
}

// ---- Keys during the update ---------------------------------------------------------------------

// "FW Ver." pressed during the update would put its answer where a sector's status belongs: the
// device commands are held disabled until the run ends, and a click that reaches the window anyway
// is refused.
TEST_F(UpdaterTest, TheDeviceCommandsAreHeldDisabledWhileTheUpdateRuns) {
    VirtualController& controller = AddController();
    bool disabledDuring = false;

    RunToTheEnd([&](HeadlessWindow& window) {
        RunUntilSectors(window, controller, 3);
        disabledDuring = !Control(ids::kFirmwareVersionButton).enabled;
        EXPECT_FALSE(window.Click(ids::kFirmwareVersionButton));
        window.DeliverCommand(ids::kFirmwareVersionButton, platform::ui::Notification::Clicked);
        window.DeliverCommand(ids::kFirmwareVersionButton, platform::ui::Notification::Clicked);
    });

    EXPECT_TRUE(disabledDuring);
    EXPECT_EQ(CommandsOf(controller, kVersionQuery).size(), 1u);  // the selection's own
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_EQ(SectorReports(controller).size(), static_cast<std::size_t>(kSectorCount));
    EXPECT_TRUE(Control(ids::kFirmwareVersionButton).enabled);  // given back after the run
}

}  // namespace
}  // namespace e2e
