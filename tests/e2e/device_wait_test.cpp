// How the window waits for a controller: asleep on the bus's watch, woken by its events, a refresh
// at once for each; polling every 20 ms where the bus cannot watch or its watch ended; and nothing
// of it once the controller was found.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/device_selection.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"

namespace e2e {
namespace {

namespace ids = control_ids;

constexpr Millis kPlugAt{37};  // no multiple of the poll period
constexpr Millis kPollPeriod{20};
// The listings of a window that starts with nothing attached: the first, and one more right
// after the watch started (what came between the two is not missed).
constexpr int kListingsAtStart = 2;

// A controller of a chip this updater does not support: listed by the bus, left out of the table.
emulator::Config OtherDevice() {
    emulator::Config config;
    config.vendorId = 0x046D;
    config.productId = 0xC077;
    config.chipId = 0x2402;
    config.product = u"Other Mouse";
    config.instanceId = 0x77777777;
    return config;
}

bool Waiting(HeadlessWindow& window) {
    return window.DescriptorWatched(DeviceSelection::kDeviceWatch);
}

struct WindowKind {
    const char* name;
    bool engineering;
};

void PrintTo(const WindowKind& kind, std::ostream* os) {
    *os << kind.name;
}

const WindowKind kWindowKinds[] = {{"Plain", false}, {"Engineering", true}};

class Arrival : public UpdaterTest, public ::testing::WithParamInterface<WindowKind> {};

// The first transfer reaches the controller in the very millisecond it was plugged in: the
// window does not wait for a poll tick. Both windows follow the one rule.
TEST_P(Arrival, TheBussEventStartsTheRefreshAndTheSelectionAtOnce) {
    if (GetParam().engineering)
        UseEngineeringMode();
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    RunToTheEnd([&](HeadlessWindow& window) {
        window.RunFor(kPlugAt);
        EXPECT_TRUE(Waiting(window));
        EXPECT_FALSE(window.TimerRunning(timer_ids::kDevicePoll));
        EXPECT_EQ(bus_->ListCount(), kListingsAtStart);  // nothing woke the window meanwhile
        Attach(controller);
        window.RunFor(Millis(1));
        EXPECT_FALSE(Waiting(window));  // found: nothing refreshes the list any more
        EXPECT_FALSE(window.TimerRunning(timer_ids::kDevicePoll));
    });
    const auto log = controller.Log().All();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log[0].bytes, kVersionQuery));
    EXPECT_EQ(log[0].time, kPlugAt);
    EXPECT_EQ(FinishedShown(), !GetParam().engineering);
}

INSTANTIATE_TEST_SUITE_P(DeviceWait, Arrival, ::testing::ValuesIn(kWindowKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class DeviceWait : public UpdaterTest {};

// Another maker's device comes and goes: one refresh each, no transfer, no box, no timer, and
// the window goes on waiting on the bus; the controller that comes after it is found at once.
TEST_F(DeviceWait, AnEventOfAnotherDeviceCausesOneRefreshAndNothingElse) {
    VirtualController& other = AddController(OtherDevice(), /*attach=*/false);
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    platform::SimBus::DeviceId otherId = 0;
    RunToTheEnd([&](HeadlessWindow& window) {
        window.RunFor(Millis(50));
        otherId = bus_->Attach(other.Device());
        window.RunFor(Millis(100));
        EXPECT_EQ(bus_->ListCount(), kListingsAtStart + 1);
        bus_->Detach(otherId);
        window.RunFor(Millis(100));
        EXPECT_EQ(bus_->ListCount(), kListingsAtStart + 2);
        EXPECT_TRUE(Waiting(window));
        EXPECT_FALSE(window.TimerRunning(timer_ids::kDevicePoll));
        EXPECT_FALSE(UpdateTimersRunning());
        EXPECT_EQ(window.Control(ids::kDeviceList)->items.size(), 0u);
        EXPECT_FALSE(window.Control(ids::kDeviceList)->enabled);
        EXPECT_TRUE(Boxes().empty());

        window.RunFor(Millis(7));
        Attach(controller);
        ASSERT_TRUE(
            window.RunUntil([&] { return window.TimerRunning(timer_ids::kBootWait); }, Millis(1)));
    });
    EXPECT_TRUE(other.Log().All().empty());
    EXPECT_TRUE(FinishedShown());
    const auto log = controller.Log().All();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].time, Millis(257));
}

// The watch ends (the monitor's socket closed): one line on stderr, a refresh for what it may
// have missed, then the poll every 20 ms for the rest of the run, which finds the controller.
TEST_F(DeviceWait, AnEndedWatchFallsBackOnThePollWithALineOnStderr) {
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    testing::internal::CaptureStderr();
    Run([&](HeadlessWindow& window) {
        window.RunFor(Millis(50));
        bus_->EndWatches();
        window.RunFor(Millis(45));  // the refresh at 50, polls at 70 and 90
        EXPECT_FALSE(Waiting(window));
        EXPECT_TRUE(window.TimerRunning(timer_ids::kDevicePoll));
        EXPECT_EQ(window.TimerPeriod(timer_ids::kDevicePoll), kPollPeriod);
        EXPECT_EQ(bus_->ListCount(), kListingsAtStart + 3);
        Attach(controller);  // at 95: the poll at 110 finds it
        ASSERT_TRUE(
            window.RunUntil([&] { return window.TimerRunning(timer_ids::kBootWait); }, Millis(50)));
        EXPECT_FALSE(window.TimerRunning(timer_ids::kDevicePoll));
        window.Click(ids::kExit);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, DeviceSelection::kWatchEndedLine);
    const auto log = controller.Log().All();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].time, Millis(110));
}

// A bus that cannot watch at all: the poll from the start, as where no event source exists, and
// nothing on stderr (no monitor was lost).
TEST_F(DeviceWait, ABusThatCannotWatchIsPolledWithoutALine) {
    bus_->SetWatchFails(true);
    testing::internal::CaptureStderr();
    Run([&](HeadlessWindow& window) {
        window.RunFor(Millis(100));
        EXPECT_FALSE(Waiting(window));
        EXPECT_TRUE(window.TimerRunning(timer_ids::kDevicePoll));
        EXPECT_EQ(bus_->ListCount(), 1 + 5);
        window.Click(ids::kExit);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A controller that the bus does not announce (present, but never told of) is found by "ReScan"
// at once: it still refreshes, and nothing else finds the controller while the window sleeps.
class Unannounced final : public platform::SimDevice {
  public:
    explicit Unannounced(std::shared_ptr<platform::SimDevice> inner) : inner_(std::move(inner)) {}
    bool shown = false;
    std::vector<platform::SimInterface> Interfaces() override { return inner_->Interfaces(); }
    bool Present() override { return shown && inner_->Present(); }
    uint64_t Epoch() override { return inner_->Epoch(); }
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override {
        return inner_->SetFeature(index, data, length);
    }
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override {
        return inner_->GetFeature(index, data, length);
    }

  private:
    std::shared_ptr<platform::SimDevice> inner_;
};

TEST_F(DeviceWait, ReScanRefreshesAtOnceWhileTheWindowWaits) {
    UseEngineeringMode();
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    auto hidden = std::make_shared<Unannounced>(controller.Device());
    bus_->Attach(hidden);  // absent when attached: nothing is announced
    Run([&](HeadlessWindow& window) {
        window.RunFor(Millis(50));
        hidden->shown = true;
        window.RunFor(Millis(150));
        EXPECT_TRUE(controller.Log().All().empty());
        EXPECT_TRUE(Waiting(window));
        window.DeliverCommand(ids::kRescanButton, platform::ui::Notification::Clicked);
        EXPECT_FALSE(Waiting(window));
        window.Click(ids::kExit);
    });
    const auto log = controller.Log().All();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].time, Millis(200));
}

// Once the controller was found the window hears nothing of the bus: the controller leaving and
// coming back while the update waits for its boot loader, and another device coming and going,
// change nothing of the update's timeline.
TEST_F(DeviceWait, RemovalAndReArrivalDuringTheBootWaitChangeNothingOfTheUpdatesTiming) {
    struct Case {
        const char* name;
        bool pluggedInWhileWaiting;  // else there when the window starts: no watch was started
    };
    for (const Case& c :
         {Case{"plugged in while the window waited", true}, Case{"there from the start", false}}) {
        SCOPED_TRACE(c.name);
        dialog_ = std::make_unique<COstrelDlg>(backend_);
        bus_->DetachAll();
        backend_.ClearRecords();
        const Millis start = backend_.Now();
        VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
        VirtualController& other = AddController(OtherDevice(), /*attach=*/false);
        platform::SimBus::DeviceId id = 0;
        if (!c.pluggedInWhileWaiting)
            id = bus_->Attach(controller.Device());
        RunToTheEnd([&](HeadlessWindow& window) {
            if (c.pluggedInWhileWaiting) {
                window.RunFor(kPlugAt);
                id = bus_->Attach(controller.Device());
            }
            window.RunFor(Millis(200));
            ASSERT_TRUE(window.TimerRunning(timer_ids::kBootWait));
            bus_->Reenumerated(id);  // removal and arrival of the controller's interfaces
            window.RunFor(Millis(100));
            const platform::SimBus::DeviceId otherId = bus_->Attach(other.Device());
            window.RunFor(Millis(100));
            bus_->Detach(otherId);
            window.RunFor(Millis(330));
            bus_->Reenumerated(id);  // and again once it is back in its boot loader (at 530)
            EXPECT_FALSE(Waiting(window));
        });
        const Millis shift = (c.pluggedInWhileWaiting ? kPlugAt : Millis(0)) + start;
        ASSERT_EQ(CommandsOf(controller, kBootRequest).size(), 1u);
        EXPECT_EQ(CommandsOf(controller, kBootRequest)[0].time, shift + kBootRequestAt);
        const auto queries = CommandsOf(controller, kBootModeQuery);
        ASSERT_EQ(queries.size(), 2u);
        EXPECT_EQ(queries[1].time, shift + kFirstBootCheckAt);
        EXPECT_EQ(CommandsOf(controller, kWriteStart).at(0).time, shift + kWriteStartAt);
        const auto sectors = SectorReports(controller);
        ASSERT_EQ(sectors.size(), static_cast<std::size_t>(kSectorCount));
        for (int k = 0; k < kSectorCount; ++k)
            EXPECT_EQ(sectors[k].time, shift + SectorTick(k)) << k;
        EXPECT_EQ(CommandsOf(controller, kRestart).at(0).time, shift + kRestartAt);
        EXPECT_TRUE(FinishedShown());
        EXPECT_TRUE(other.Log().All().empty());
    }
}

}  // namespace
}  // namespace e2e
