// The update as the user sees it: the window waits until the controller is plugged in (told by the
// bus, or found by the poll where the bus cannot tell), shows it, switches it into its boot
// loader, writes the carried firmware sector by sector, restarts it and says "Finished!". Also a
// controller that is already in its boot loader.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "app/device_selection.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"

namespace e2e {
namespace {

namespace ids = control_ids;
using emulator::BootIdentity;
using emulator::Mode;

constexpr Millis kPollPeriod{20};
constexpr Millis kPluggedInAt{90};  // between the fourth poll (80 ms) and the fifth (100 ms)
constexpr Millis kFoundAt{100};
constexpr int kPollsBeforePlugIn = 4;  // at 20, 40, 60 and 80 ms
constexpr int kDefaultLayoutInterfaces = 4;

struct ControlExpectation {
    int id;
    bool enabled;
};

// The fifteen visible controls while the window polls: the list, the identity labels and the
// firmware version with its button disabled, the identity fields still empty.
constexpr ControlExpectation kWhilePolling[] = {
    {ids::kDeviceList, false},
    {ids::kVendorIdLabel, false},
    {ids::kVendorIdEdit, true},
    {ids::kProductIdLabel, false},
    {ids::kProductIdEdit, true},
    {ids::kDeviceNameLabel, false},
    {ids::kProductEdit, true},
    {ids::kManufacturerLabel, false},
    {ids::kManufacturerEdit, true},
    {ids::kFirmwareVersionButton, false},
    {ids::kFirmwareVersionLabel, false},
    {ids::kFirmwareVersionEdit, false},
    {ids::kScheduleGroup, true},
    {ids::kProgress, true},
    {ids::kExit, true},
};

// Once a controller answered and its update runs: the identity only displays, "FW Ver." is held
// disabled until the run ends (its answer would take the place of a sector's status).
constexpr ControlExpectation kAfterSelection[] = {
    {ids::kDeviceList, false},
    {ids::kVendorIdLabel, false},
    {ids::kVendorIdEdit, false},
    {ids::kProductIdLabel, false},
    {ids::kProductIdEdit, false},
    {ids::kDeviceNameLabel, false},
    {ids::kProductEdit, false},
    {ids::kManufacturerLabel, false},
    {ids::kManufacturerEdit, false},
    {ids::kFirmwareVersionButton, false},
    {ids::kFirmwareVersionLabel, true},
    {ids::kFirmwareVersionEdit, true},
    {ids::kScheduleGroup, true},
    {ids::kProgress, true},
    {ids::kExit, true},
};

template <std::size_t N>
void ExpectEnabledStates(HeadlessWindow& window, const ControlExpectation (&expected)[N]) {
    for (const auto& control : expected) {
        SCOPED_TRACE(control.id);
        ASSERT_NE(window.Control(control.id), nullptr);
        EXPECT_TRUE(window.Control(control.id)->visible);
        EXPECT_EQ(window.Control(control.id)->enabled, control.enabled);
    }
}

int VisibleControls(HeadlessWindow& window) {
    return static_cast<int>(std::count_if(window.Controls().begin(), window.Controls().end(),
                                          [](const auto& c) { return c.visible; }));
}

// The transfers of a whole update of a controller running its application, in order.
std::vector<Expected> WholeUpdateFromApplication(uint8_t firmwareVersion, uint8_t bootVersion) {
    std::vector<Expected> trace = {
        {TransferKind::CommandSet, kVersionQuery},
        {TransferKind::CommandGet, {0x00, kStatusDone, 0x08, 0x00, firmwareVersion}},
        {TransferKind::CommandSet, kBootModeQuery},
        {TransferKind::CommandGet, {0x00, kStatusDone, 0x0F, 0xFF, 0x01}},  // the application
        {TransferKind::CommandSet, kBootRequest},
        {TransferKind::CommandSet, kBootModeQuery},
        {TransferKind::CommandGet,
         {0x00, kStatusDone, 0x0A, 0x0F, bootVersion, 0x00, bootVersion}},  // the boot loader
        {TransferKind::CommandSet, kWriteStart},
    };
    for (int k = 0; k < kSectorCount; ++k) {
        const auto sector = static_cast<uint8_t>(k);
        trace.push_back(
            {TransferKind::LargeSet, {kSectorReportId, kSectorMark, sector, SectorChecksum(k)}});
        trace.push_back({TransferKind::CommandGet,
                         {0x00, kStatusDone, kSectorReportId, sector, SectorChecksum(k)}});
    }
    trace.push_back({TransferKind::CommandSet, kWriteEnd});
    trace.push_back({TransferKind::CommandSet, kRestart});
    return trace;
}

class UpdateRun : public UpdaterTest {};

// How the window waits for the controller.
struct Waiting {
    const char* name;
    bool busWatches;  // false: the bus cannot watch, and the window polls
    int listingsBeforePlugIn;
    Millis foundAt;
};

void PrintTo(const Waiting& waiting, std::ostream* os) {
    *os << waiting.name;
}

const Waiting kWaitings[] = {
    // The bus tells of the controller: it is listed the moment it is plugged in. Listed twice at
    // the start: once more right after the watch started.
    {"BusEvents", true, 2, kPluggedInAt},
    // Where the bus cannot tell, the poll every 20 ms finds it at its fifth tick.
    {"Poll", false, 1 + kPollsBeforePlugIn, kFoundAt},
};

class PlugIn : public UpdaterTest, public ::testing::WithParamInterface<Waiting> {};

TEST_P(PlugIn, WhileTheWindowWaitsTheControllerIsShownUpdatedAndRestarted) {
    const Waiting& waiting = GetParam();
    bus_->SetWatchFails(!waiting.busWatches);
    emulator::Config config;
    VirtualController& controller = AddController(config, /*attach=*/false);

    struct Sample {
        Millis at;
        int position;
    };
    std::vector<Sample> progress;
    platform::ui::ProgressState range{};
    Run([&](HeadlessWindow& window) {
        // Nothing attached: the window waits for the bus or polls every 20 ms, and shows nothing.
        window.RunFor(kPluggedInAt);
        EXPECT_EQ(window.DescriptorWatched(DeviceSelection::kDeviceWatch), waiting.busWatches);
        EXPECT_EQ(window.TimerRunning(timer_ids::kDevicePoll), !waiting.busWatches);
        if (!waiting.busWatches) {
            EXPECT_EQ(window.TimerPeriod(timer_ids::kDevicePoll), kPollPeriod);
        }
        EXPECT_EQ(bus_->ListCount(), waiting.listingsBeforePlugIn);
        EXPECT_EQ(window.Control(ids::kDeviceList)->items.size(), 0u);
        ExpectEnabledStates(window, kWhilePolling);
        for (int id : {ids::kVendorIdEdit, ids::kProductIdEdit, ids::kProductEdit,
                       ids::kManufacturerEdit, ids::kFirmwareVersionEdit}) {
            EXPECT_EQ(window.Control(id)->text, u"") << id;
        }
        EXPECT_EQ(controller.Log().Count(TransferKind::Any), 0u);

        Attach(controller);
        // The bus's event (at once) or the next poll (at 100 ms) lists it, and the update starts
        // inside that refresh.
        ASSERT_TRUE(window.RunUntil([&] { return window.TimerRunning(timer_ids::kBootWait); },
                                    kStepPeriod));
        EXPECT_FALSE(window.TimerRunning(timer_ids::kDevicePoll));
        EXPECT_FALSE(window.DescriptorWatched(DeviceSelection::kDeviceWatch));
        ExpectEnabledStates(window, kAfterSelection);
        range = window.Control(ids::kProgress)->progress;

        // One sample per sector tick, from the tick that writes sector 0 to the finish tick.
        ASSERT_TRUE(window.RunUntil([&] { return !SectorReports(controller).empty(); }, 5s));
        progress.push_back({backend_.Now(), window.Control(ids::kProgress)->progress.position});
        while (!FinishedShown() && progress.size() < kSectorCount + 5) {
            window.RunFor(kStepPeriod);
            progress.push_back({backend_.Now(), window.Control(ids::kProgress)->progress.position});
        }
        EXPECT_FALSE(UpdateTimersRunning());
        EXPECT_TRUE(window.Control(ids::kFirmwareVersionButton)->enabled);  // the run ended
        window.RunFor(kStepPeriod);  // the controller comes back running the new firmware
        window.Click(ids::kExit);
    });

    // The list and the identity of the controller.
    const auto& list = Control(ids::kDeviceList);
    ASSERT_EQ(list.items.size(), static_cast<std::size_t>(kDefaultLayoutInterfaces));
    for (int i = 0; i < kDefaultLayoutInterfaces; ++i) {
        EXPECT_EQ(list.items[i], u"[" + std::u16string(1, u'0' + i) + u"]: Ostrel Gaming Mouse");
    }
    EXPECT_EQ(list.selection, 0);
    EXPECT_EQ(Control(ids::kVendorIdEdit).text, u"0x1a2b");
    EXPECT_EQ(Control(ids::kProductIdEdit).text, u"0x331");
    EXPECT_EQ(Control(ids::kProductEdit).text, u"Ostrel Gaming Mouse");
    EXPECT_EQ(Control(ids::kManufacturerEdit).text, u"Ostrel");
    EXPECT_EQ(Control(ids::kChipVersionText).text, u"Version: 0x3301");
    EXPECT_FALSE(Control(ids::kChipVersionText).visible);
    EXPECT_EQ(VisibleControls(Window()), 15);  // no hidden control was shown

    // The progress bar: range 0..12, one step per second, 12 at the tick of the write end.
    EXPECT_EQ(range.lower, 0);
    EXPECT_EQ(range.upper, kSectorCount);
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(kSectorCount + 2));
    for (std::size_t i = 0; i < progress.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(progress[i].position, std::min<int>(static_cast<int>(i), kSectorCount));
        EXPECT_EQ(progress[i].at, progress[0].at + static_cast<int>(i) * kStepPeriod);
    }

    // Only "Finished!", as an information box.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, kFinished);
    EXPECT_EQ(boxes[0].request.caption, kCaption);
    EXPECT_EQ(boxes[0].request.icon, platform::BoxIcon::Information);
    EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::Ok);

    // The wire, byte by byte, and the data of every sector.
    const auto log = controller.Log().All();
    EXPECT_TRUE(
        TraceIs(log, WholeUpdateFromApplication(config.firmwareVersion, config.bootLoaderVersion)));
    const auto sectors = SectorReports(controller);
    ASSERT_EQ(sectors.size(), static_cast<std::size_t>(kSectorCount));
    for (int k = 0; k < kSectorCount; ++k) {
        SCOPED_TRACE(k);
        const Bytes& report = sectors[k].bytes;
        ASSERT_EQ(report.size(), 2053u);
        EXPECT_TRUE(std::equal(report.begin() + 4, report.begin() + 4 + kSectorBytes,
                               ExpectedSector(k).begin()));
        EXPECT_EQ(sectors[k].mode, Mode::BootLoader);
    }

    // The times: found when plugged in or at the fifth poll; the boot request after the version
    // and boot-mode queries; the first boot-mode check one second after it; sectors one second
    // apart; the write end one tick after the last sector, the restart and "Finished!" one
    // second later.
    const Millis shift = waiting.foundAt;  // the whole timeline starts at the refresh that found it
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0].time, waiting.foundAt);
    const auto bootRequests = CommandsOf(controller, kBootRequest);
    ASSERT_EQ(bootRequests.size(), 1u);
    EXPECT_EQ(bootRequests[0].time, shift + kBootRequestAt);
    const auto queries = CommandsOf(controller, kBootModeQuery);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].time, bootRequests[0].time + kStepPeriod);
    EXPECT_EQ(queries[1].time, shift + kFirstBootCheckAt);
    EXPECT_EQ(CommandsOf(controller, kWriteStart).at(0).time, shift + kWriteStartAt);
    for (int k = 0; k < kSectorCount; ++k) EXPECT_EQ(sectors[k].time, shift + SectorTick(k)) << k;
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).at(0).time, shift + kWriteEndAt);
    EXPECT_EQ(CommandsOf(controller, kRestart).at(0).time, shift + kRestartAt);
    EXPECT_EQ(boxes[0].shownAt, shift + kRestartAt);

    // The flash holds the image, and the controller runs it after the restart.
    EXPECT_TRUE(HoldsImage(controller));
    EXPECT_EQ(controller.Flash().erases, 1);
    EXPECT_TRUE(controller.Flash().check.Runnable());
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
    EXPECT_EQ(controller.ReportedChipId(), 0x3301);
    EXPECT_EQ(controller.ReEnumerations(), 2);  // into the boot loader, and back
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, PlugIn, ::testing::ValuesIn(kWaitings),
                         [](const auto& info) { return std::string(info.param.name); });

// A controller that is already in its boot loader gets neither the boot request nor the write
// start; its first sector goes out one second after the update started.
struct BootLoaderStart {
    const char* name;
    uint16_t chipId;
    BootIdentity identity;
    bool queriesBootMode;  // the listed chip id is not 0x3300, so the window asks
    Millis firstSectorAt;
};

void PrintTo(const BootLoaderStart& c, std::ostream* os) {
    *os << c.name;
}

// The update starts at 20 ms (version query with its two 10 ms pauses); a boot-mode query costs
// another 10 ms before the timer starts.
const BootLoaderStart kBootLoaderStarts[] = {
    {"ReportsChip3300", 0x3301, BootIdentity::ReportsBootChipId, false, 1020ms},
    {"KeepsChip3301", 0x3301, BootIdentity::KeepsChipId, true, 1030ms},
    {"Chip3300Device", 0x3300, BootIdentity::KeepsChipId, false, 1020ms},
};

class UpdateFromBootLoader : public UpdaterTest,
                             public ::testing::WithParamInterface<BootLoaderStart> {};

TEST_P(UpdateFromBootLoader, NoBootRequestNoWriteStartFirstSectorOneSecondAfterTheStart) {
    const BootLoaderStart& param = GetParam();
    emulator::Config config;
    config.chipId = param.chipId;
    config.bootIdentity = param.identity;
    config.startInBootLoader = true;
    VirtualController& controller = AddController(config);

    RunFor(20s);

    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_TRUE(CommandsOf(controller, kBootRequest).empty());
    EXPECT_TRUE(CommandsOf(controller, kWriteStart).empty());
    EXPECT_EQ(CommandsOf(controller, kBootModeQuery).size(), param.queriesBootMode ? 1u : 0u);
    const auto sectors = SectorReports(controller);
    ASSERT_EQ(sectors.size(), static_cast<std::size_t>(kSectorCount));
    EXPECT_EQ(sectors[0].time, param.firstSectorAt);
    EXPECT_EQ(sectors[kSectorCount - 1].time, param.firstSectorAt + 11 * kStepPeriod);
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).size(), 1u);
    EXPECT_EQ(CommandsOf(controller, kRestart).size(), 1u);
    EXPECT_TRUE(HoldsImage(controller));
    EXPECT_EQ(controller.Flash().erases, 0);
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
    EXPECT_TRUE(controller.Flash().check.Runnable());
}

INSTANTIATE_TEST_SUITE_P(BootLoaders, UpdateFromBootLoader, ::testing::ValuesIn(kBootLoaderStarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
