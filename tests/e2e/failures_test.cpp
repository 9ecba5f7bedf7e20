// The update when the controller does not play along: no boot mode, a refused boot request or
// write start, a sector transfer that hangs, a status that never confirms a sector, a busy status.
#include <functional>
#include <ostream>
#include <string>

#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"
#include "platform/text.h"

namespace e2e {
namespace {

namespace ids = control_ids;
using emulator::Mode;

// Counts only the checks after the boot request; the queries below number one more, because one
// check also runs at the start of the session.
constexpr int kBootChecks = 11;     // the first check and ten more
constexpr int kStatusRetries = 10;  // of every written sector
// Added to each check's time to get the moment its answer came; the next check is due one step
// after that answer, not after the check itself.
constexpr Millis kBootQueryPause{10};
// The pause the run takes after a transfer that failed, before its box: the refused boot request
// and the refused write start both show their box this long after the transfer, and a failing
// status get spaces its retries by this much more than a step.
constexpr Millis kFailedTransferPause{120};
// How long a hung sector transfer is waited for; the error box appears exactly this long after
// that sector's tick.
constexpr Millis kWorkerTimeout{10000};

// The expected text of a failed sector, e.g. index 0 gives the "無法寫入 Sector No:0" that the
// write-start table expects.
std::u16string SectorFailure(int index) {
    return std::u16string(kCannotWriteSector) + platform::DecimalText(index);
}

// Checks all four fields of an error box: its text, the window caption, the error icon and a lone
// OK button.
void ExpectErrorBox(const platform::ui::headless::RecordedBox& box, std::u16string_view text) {
    EXPECT_EQ(box.request.text, text);
    EXPECT_EQ(box.request.caption, kCaption);
    EXPECT_EQ(box.request.icon, platform::BoxIcon::Error);
    EXPECT_EQ(box.request.buttons, platform::BoxButtons::Ok);
}

// Adds nothing to UpdaterTest; it groups the failure tests and is the base of the parameterized
// fixtures below.
class UpdateFailure : public UpdaterTest {};

// ---- Boot mode --------------------------------------------------------------------------------

TEST_F(UpdateFailure, NoBootModeAfterElevenChecksOneSecondApart) {
    VirtualController& controller = AddController();
    // The controller keeps answering but never enters boot mode, so every check after the request
    // fails.
    controller.IgnoreBootRequest(true);

    // No callback: the session runs on its own until the run is over.
    RunToTheEnd();

    const auto requests = CommandsOf(controller, kBootRequest);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].time, kBootRequestAt);
    // The check at the start, then eleven checks after the request.
    const auto queries = CommandsOf(controller, kBootModeQuery);
    ASSERT_EQ(queries.size(), 1u + kBootChecks);
    // Starts at the request so the first check is expected one step after the request itself.
    Millis lastAnswer = requests[0].time;
    for (int i = 1; i <= kBootChecks; ++i) {
        SCOPED_TRACE(i);
        // One second after the previous check's answer (the request, for the first).
        EXPECT_EQ(queries[i].time, lastAnswer + kStepPeriod);
        // So check i falls at kBootRequestAt + i steps + (i - 1) × 10 ms; check 3, for example, at
        // the request plus three steps and 20 ms.
        lastAnswer = queries[i].time + kBootQueryPause;
    }
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ExpectErrorBox(boxes[0], kCannotClearFlash);
    // The box comes with the eleventh answer, with no further step of waiting.
    EXPECT_EQ(boxes[0].shownAt, lastAnswer);
    // Nothing past boot mode is tried, and the controller is left in its application mode.
    EXPECT_TRUE(CommandsOf(controller, kWriteStart).empty());
    EXPECT_TRUE(SectorReports(controller).empty());
    EXPECT_TRUE(CommandsOf(controller, kWriteEnd).empty());
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
}

TEST_F(UpdateFailure, ARefusedBootRequestEndsTheRunWithoutATimer) {
    VirtualController& controller = AddController();
    // Unlike the ignored request above, the boot request transfer itself fails, which the ok flag
    // of the record shows.
    controller.RefuseBootRequest(true);

    Run([&](HeadlessWindow& window) {
        EXPECT_FALSE(UpdateTimersRunning());  // nothing is left to wait for
        // Thirty seconds with no transfer prove that the failed request is not retried.
        window.RunFor(30s);
        window.Click(ids::kExit);
    });

    const auto requests = CommandsOf(controller, kBootRequest);
    ASSERT_EQ(requests.size(), 1u);  // sent once, no retry
    EXPECT_FALSE(requests[0].ok);
    EXPECT_EQ(CommandsOf(controller, kBootModeQuery).size(), 1u);  // only the one at the start
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ExpectErrorBox(boxes[0], kCannotClearFlash);
    // The box waits only the failed-transfer pause after the request.
    EXPECT_EQ(boxes[0].shownAt, kBootRequestAt + kFailedTransferPause);
    // Neither a sector nor an erase reached the flash.
    EXPECT_EQ(controller.Log().Count(TransferKind::LargeSet), 0u);
    EXPECT_EQ(controller.Flash().erases, 0);
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
}

// ---- Write start ------------------------------------------------------------------------------

struct WriteStartCase {
    const char* name;
    // Goes into Config::requireWriteStart: whether the virtual flash refuses sectors when no write
    // start was accepted.
    bool deviceNeedsIt;
    // Every box text expected, in the order shown.
    std::vector<std::u16string> boxes;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const WriteStartCase& c, std::ostream* os) {
    *os << c.name;
}

// Both cases show the write-start error first; then either the update finishes, or sector 0 is
// refused and its failure is the second box.
const WriteStartCase kWriteStartCases[] = {
    {"DeviceTakesSectorsAnyway", false, {u"初始寫入錯誤", u"Finished!"}},
    {"DeviceRefusesSectorsWithoutIt", true, {u"初始寫入錯誤", u"無法寫入 Sector No:0"}},
};

class WriteStartRefused : public UpdateFailure,
                          public ::testing::WithParamInterface<WriteStartCase> {};

TEST_P(WriteStartRefused, TheErrorIsShownAndTheSectorsFollowAtOnce) {
    emulator::Config config;
    config.requireWriteStart = GetParam().deviceNeedsIt;
    // Not attached directly: the refuser sits in front of the controller and is attached instead.
    VirtualController& controller = AddController(config, /*attach=*/false);
    auto refuser = AttachBehindRefuser(controller);
    // Only the first write-start command fails; every later transfer passes through.
    refuser->Refuse(kWriteStart, 1);

    RunToTheEnd();

    EXPECT_EQ(refuser->Refused(), 1);
    EXPECT_EQ(BoxTexts(), GetParam().boxes);
    EXPECT_EQ(Boxes().at(0).request.icon, platform::BoxIcon::Error);
    EXPECT_EQ(Boxes().at(0).shownAt, kWriteStartAt + kFailedTransferPause);
    // No settling pause after a refused write start: the first sector one tick after the box.
    const auto sectors = controller.Log().LargeSets(kSectorReportId);
    ASSERT_FALSE(sectors.empty());
    // E.g. write start at kWriteStartAt, box 120 ms later, sector 0 one step after that box.
    EXPECT_EQ(sectors[0].time, kWriteStartAt + kFailedTransferPause + kStepPeriod);
    // The write end is sent in both cases, whether or not the flash took the sectors.
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).size(), 1u);
    if (GetParam().deviceNeedsIt) {
        // Only sector 0 was tried; the flash refused it and no restart followed.
        EXPECT_EQ(sectors.size(), 1u);
        EXPECT_EQ(controller.Flash().sectorsRefused, 1);
        EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
    } else {
        EXPECT_TRUE(HoldsImage(controller));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, WriteStartRefused, ::testing::ValuesIn(kWriteStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A sector transfer that hangs -------------------------------------------------------------

class SectorHang : public UpdateFailure, public ::testing::WithParamInterface<int> {};

TEST_P(SectorHang, TheRunStopsAfterTenSecondsWithThatSectorsIndex) {
    const int hung = GetParam();
    VirtualController& controller = AddController();
    int hungTransfers = 0;

    RunToTheEnd([&](HeadlessWindow& window) {
        // Waits until sectors 0 to hung − 1 were sent, so the next large set, the one of sector
        // hung, is the one that hangs.
        RunUntilSectors(window, controller, hung);
        controller.HangNext(TransferKind::LargeSet);
        // RunFor takes a length, so the time already passed is taken off to stop exactly at the
        // timeout.
        window.RunFor(SectorTick(hung) + kWorkerTimeout - backend_.Now());
        // Read inside the session, while the controller still counts its hung transfer.
        hungTransfers = controller.HungTransfers();
    });

    EXPECT_EQ(hungTransfers, 1);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ExpectErrorBox(boxes[0], SectorFailure(hung));
    EXPECT_EQ(boxes[0].shownAt, SectorTick(hung) + kWorkerTimeout);  // exactly the 10 s wait
    const auto ends = CommandsOf(controller, kWriteEnd);
    ASSERT_EQ(ends.size(), 1u);
    // The write end goes out at the same moment as the box, not after it.
    EXPECT_EQ(ends[0].time, boxes[0].shownAt);
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
    // The hung transfer is not among the sector reports, so only the sectors before it count.
    EXPECT_EQ(SectorReports(controller).size(), static_cast<std::size_t>(hung));
    EXPECT_EQ(Control(ids::kProgress).progress.position, hung);
}

// The first sector, one in the middle, and 11, the index the other tables treat as the last
// sector.
INSTANTIATE_TEST_SUITE_P(Sectors, SectorHang, ::testing::Values(0, 6, 11));

// ---- A status that never confirms the sector --------------------------------------------------

// Every written sector, the last one too, has its status read before the run goes on; each
// sector gets ten retries one second apart, then the run ends as after a failed sector write.
struct NeverConfirmed {
    const char* name;
    int sector;
    std::function<void(VirtualController&)> fault;
    // With a 1000 ms spacing the retries are one step apart; 1120 ms is a step plus the
    // failed-transfer pause.
    Millis readSpacing;  // a failing get costs 120 ms more
    // The answer names the sector with another checksum: the sector is sent again each time.
    bool resentEachRetry = false;
};

void PrintTo(const NeverConfirmed& c, std::ostream* os) {
    *os << c.name;
}

// Garbage, busy and a wrong checksum echo are answers that do not confirm; a failing get gives no
// answer at all, hence its wider spacing.
const NeverConfirmed kNeverConfirmed[] = {
    {"MiddleGarbage", 5, [](VirtualController& c) { c.AnswerGarbage(VirtualController::kForever); },
     1000ms},
    {"MiddleBusy", 5, [](VirtualController& c) { c.BusyFor(VirtualController::kForever); }, 1000ms},
    {"MiddleWrongChecksumEcho", 5,
     [](VirtualController& c) { c.WrongChecksumEcho(VirtualController::kForever); }, 1000ms, true},
    {"MiddleGetFails", 5,
     [](VirtualController& c) {
         // Every command get fails from now on, not only the next one.
         c.FailNext(TransferKind::CommandGet, VirtualController::kForever);
     },
     1120ms},
    {"LastGarbage", 11, [](VirtualController& c) { c.AnswerGarbage(VirtualController::kForever); },
     1000ms},
    {"LastBusy", 11, [](VirtualController& c) { c.BusyFor(VirtualController::kForever); }, 1000ms},
    // Only a busy status after sector 0 is passed over; a failing one is waited for.
    {"FirstGarbage", 0, [](VirtualController& c) { c.AnswerGarbage(VirtualController::kForever); },
     1000ms},
};

class StatusNeverConfirmed : public UpdateFailure,
                             public ::testing::WithParamInterface<NeverConfirmed> {};

TEST_P(StatusNeverConfirmed, TenRetriesOneSecondApartThenTheSectorFails) {
    const NeverConfirmed& param = GetParam();
    VirtualController& controller = AddController();
    Millis faultFrom{0};

    RunToTheEnd([&](HeadlessWindow& window) {
        // Runs until the report of sector param.sector was sent; the fault then hits that sector's
        // status reads.
        RunUntilSectors(window, controller, param.sector + 1);
        faultFrom = backend_.Now();
        param.fault(controller);
    });

    std::vector<emulator::TransferRecord> reads;
    for (auto& get : CommandGets(controller)) {
        // Strictly later: any get at the fault moment itself belongs to the sector before.
        if (get.time > faultFrom)
            reads.push_back(std::move(get));
    }
    ASSERT_EQ(reads.size(), 1u + kStatusRetries) << Describe(controller.Log().All());
    // The first status read is due at the tick the next sector would have had.
    const Millis firstRead = SectorTick(param.sector + 1);
    // Zero for a 1000 ms spacing, 120 ms for the failing get.
    const Millis extra = param.readSpacing - kStepPeriod;  // the pause after a failed get
    for (int i = 0; i <= kStatusRetries; ++i) {
        // E.g. MiddleGetFails: read 3 at firstRead + 3 × 1120 ms = firstRead + 3360 ms.
        EXPECT_EQ(reads[i].time, firstRead + i * param.readSpacing) << i;
    }

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ExpectErrorBox(boxes[0], SectorFailure(param.sector));
    // The last read is followed by its own pause, if any, before the box.
    EXPECT_EQ(boxes[0].shownAt, reads.back().time + extra);
    const auto ends = CommandsOf(controller, kWriteEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].time, boxes[0].shownAt);
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
    // With a wrong checksum echo the sector goes out again on each of the ten retries.
    const int resends = param.resentEachRetry ? kStatusRetries : 0;
    EXPECT_EQ(SectorReports(controller).size(),
              static_cast<std::size_t>(param.sector + 1 + resends));
    // The bar stays at the failed sector's index, not past it.
    EXPECT_EQ(Control(ids::kProgress).progress.position, param.sector);
    EXPECT_FALSE(FinishedShown());
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusNeverConfirmed, ::testing::ValuesIn(kNeverConfirmed),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A busy status ----------------------------------------------------------------------------

struct BusyCase {
    const char* name;
    int sector;      // busy after this sector
    int busyReads;   // status reads that answer busy
    bool finishes;   // else the sector fails after its ten retries
    int delaySteps;  // how many seconds later the run goes on
};

void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.name;
}

// The delay follows the busy reads up to ten; an eleventh busy read exhausts the retries and the
// sector fails; after sector 0 a busy read is passed over with no delay.
const BusyCase kBusyCases[] = {
    {"AfterSector0NoDelay", 0, 1, true, 0},        {"OnePollAfterSector5", 5, 1, true, 1},
    {"ThreePollsAfterSector5", 5, 3, true, 3},     {"TenPollsAfterSector5", 5, 10, true, 10},
    {"ElevenPollsAfterSector5", 5, 11, false, 10}, {"TwoPollsAfterTheLastSector", 11, 2, true, 2},
};

class BusyStatus : public UpdateFailure, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyStatus, DelaysTheNextSectorByOneSecondPerBusyPoll) {
    const BusyCase& param = GetParam();
    VirtualController& controller = AddController();

    RunToTheEnd([&](HeadlessWindow& window) {
        RunUntilSectors(window, controller, param.sector + 1);
        // The next param.busyReads status reads answer busy, then the status confirms again.
        controller.BusyFor(param.busyReads);
    });

    // E.g. ThreePollsAfterSector5: three steps.
    const Millis delay = param.delaySteps * kStepPeriod;
    const auto sectors = SectorReports(controller);
    if (!param.finishes) {
        ASSERT_EQ(BoxTexts(), std::vector<std::u16string>{SectorFailure(param.sector)});
        // The failure shows at the next sector's tick plus the ten steps of retries.
        EXPECT_EQ(Boxes()[0].shownAt, SectorTick(param.sector + 1) + delay);
        EXPECT_EQ(sectors.size(), static_cast<std::size_t>(param.sector + 1));
        EXPECT_EQ(CommandsOf(controller, kWriteEnd).size(), 1u);
        EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
        return;
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    ASSERT_EQ(sectors.size(), static_cast<std::size_t>(kSectorCount));
    for (int k = 0; k < kSectorCount; ++k) {
        // Sectors up to the busy one keep their ticks, later ones shift by the whole delay; e.g.
        // sector 6 comes at SectorTick(6) + 3 steps in ThreePollsAfterSector5.
        EXPECT_EQ(sectors[k].time, SectorTick(k) + (k > param.sector ? delay : 0ms)) << k;
    }
    // The write end and the finishing box shift by the same delay.
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).at(0).time, kWriteEndAt + delay);
    EXPECT_EQ(Boxes()[0].shownAt, kRestartAt + delay);
    EXPECT_TRUE(HoldsImage(controller));
}

INSTANTIATE_TEST_SUITE_P(Polls, BusyStatus, ::testing::ValuesIn(kBusyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The retries belong to each sector: ten busy polls after one sector leave the next sector its
// own ten retries, whether it is busy for as long or never confirmed.
struct TwoSlowSectors {
    const char* name;
    std::function<void(VirtualController&)> secondFault;
    bool finishes;
};

void PrintTo(const TwoSlowSectors& c, std::ostream* os) {
    *os << c.name;
}

// Two sectors far enough apart that the first slow sector's ten retries are spent before the
// second begins.
constexpr int kFirstSlow = 2;
constexpr int kSecondSlow = 8;

const TwoSlowSectors kTwoSlowSectors[] = {
    {"BothBusyTenPolls", [](VirtualController& c) { c.BusyFor(kStatusRetries); }, true},
    {"SecondNeverConfirmed",
     [](VirtualController& c) { c.AnswerGarbage(VirtualController::kForever); }, false},
};

class RetriesPerSector : public UpdateFailure,
                         public ::testing::WithParamInterface<TwoSlowSectors> {};

TEST_P(RetriesPerSector, ASectorAfterASlowOneGetsTenRetriesOfItsOwn) {
    VirtualController& controller = AddController();

    RunToTheEnd([&](HeadlessWindow& window) {
        RunUntilSectors(window, controller, kFirstSlow + 1);
        // Sector 2's status answers busy for all ten retries, which push every later sector back
        // by ten steps.
        controller.BusyFor(kStatusRetries);
        RunUntilSectors(window, controller, kSecondSlow + 1);
        GetParam().secondFault(controller);
    });

    const Millis firstDelay = kStatusRetries * kStepPeriod;
    const auto sectors = SectorReports(controller);
    ASSERT_GE(sectors.size(), static_cast<std::size_t>(kSecondSlow + 1));
    // Sector 3 and sector 8 are both shifted by the first delay only.
    EXPECT_EQ(sectors[kFirstSlow + 1].time, SectorTick(kFirstSlow + 1) + firstDelay);
    EXPECT_EQ(sectors[kSecondSlow].time, SectorTick(kSecondSlow) + firstDelay);
    // When sector 8's first status read is due, already ten steps late.
    const Millis secondCheck = SectorTick(kSecondSlow + 1) + firstDelay;
    if (GetParam().finishes) {
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
        ASSERT_EQ(sectors.size(), static_cast<std::size_t>(kSectorCount));
        // A second ten busy polls push sector 9 back by ten more steps.
        EXPECT_EQ(sectors[kSecondSlow + 1].time, secondCheck + firstDelay);
        EXPECT_TRUE(HoldsImage(controller));
        return;
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{SectorFailure(kSecondSlow)});
    // The failure waits ten retries one step apart after the second check, untouched by the
    // retries sector 2 used.
    EXPECT_EQ(Boxes()[0].shownAt, secondCheck + kStatusRetries * kStepPeriod);
    EXPECT_EQ(sectors.size(), static_cast<std::size_t>(kSecondSlow + 1));
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
}

INSTANTIATE_TEST_SUITE_P(Sectors, RetriesPerSector, ::testing::ValuesIn(kTwoSlowSectors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
