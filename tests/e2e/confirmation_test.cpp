// "Finished!" only after the controller confirmed every step: a sector counts as written only when
// its report went out and a status answer names that sector; a refused write end or restart ends
// with the message that the controller must be plugged in again.
#include <functional>
#include <ostream>
#include <string>

#include "app_support/control_ids.h"
#include "e2e_fixture.h"
#include "platform/text.h"

namespace e2e {
namespace {

namespace ids = control_ids;
using emulator::InterfaceRole;
using emulator::Mode;

constexpr int kRetries = 10;              // of every sector, of its report or of its status
constexpr Millis kFailedCommandTry{240};  // a refused set: 120 ms in the send, 120 ms after it
constexpr int kCommandTries = 10;

std::u16string SectorFailure(int index) {
    return std::u16string(kCannotWriteSector) + platform::DecimalText(index);
}

// Sector reports (taken or not) that carried sector `index`.
std::vector<emulator::TransferRecord> SetsOfSector(const VirtualController& controller, int index) {
    std::vector<emulator::TransferRecord> found;
    for (auto& record : controller.Log().LargeSets(kSectorReportId)) {
        if (record.bytes.size() > 2 && record.bytes[2] == index)
            found.push_back(std::move(record));
    }
    return found;
}

// A run that ended with a sector error: the write end went out, the restart did not.
void ExpectEndedWithoutRestart(const VirtualController& controller) {
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).size(), 1u);
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
}

class Confirmation : public UpdaterTest {};

// ---- A sector report whose set fails ----------------------------------------------------------

// A failed set is retried one second later, on the sector's own ten retries.
struct SetFailureCase {
    const char* name;
    int sector;    // the first sector whose set fails
    int failures;  // sets that fail from then on
};

void PrintTo(const SetFailureCase& c, std::ostream* os) {
    *os << c.name;
}

const SetFailureCase kSetFailures[] = {
    {"OnceOnSector0", 0, 1},
    {"OnceOnAMiddleSector", 5, 1},
    {"OnceOnTheLastSector", 11, 1},
    {"TenTimesOnAMiddleSector", 5, kRetries},
};

class SetFailsOnce : public Confirmation, public ::testing::WithParamInterface<SetFailureCase> {};

TEST_P(SetFailsOnce, TheSectorIsSentAgainOneSecondLaterAndTheRunFinishes) {
    const SetFailureCase& param = GetParam();
    VirtualController& controller = AddController();

    RunToTheEnd([&](HeadlessWindow& window) {
        RunUntilSectors(window, controller, param.sector);
        controller.FailNext(TransferKind::LargeSet, param.failures);
    });

    const Millis delay = param.failures * kStepPeriod;
    const auto sets = SetsOfSector(controller, param.sector);
    ASSERT_EQ(sets.size(), static_cast<std::size_t>(param.failures + 1))
        << Describe(controller.Log().All());
    for (int i = 0; i <= param.failures; ++i) {
        EXPECT_EQ(sets[i].ok, i == param.failures) << i;
        EXPECT_EQ(sets[i].time, SectorTick(param.sector) + i * kStepPeriod) << i;
    }
    const auto taken = SectorReports(controller);
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kSectorCount));
    for (int k = param.sector + 1; k < kSectorCount; ++k) {
        EXPECT_EQ(taken[k].time, SectorTick(k) + delay) << k;
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_EQ(Boxes().at(0).shownAt, kRestartAt + delay);
    EXPECT_TRUE(HoldsImage(controller));
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
}

INSTANTIATE_TEST_SUITE_P(Sectors, SetFailsOnce, ::testing::ValuesIn(kSetFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The large-report node broken (every set fails) or refused (no open succeeds) while the command
// node works: the controller holds the write start's echo, which names no sector, so nothing
// confirms sector 0; after ten retries the run ends with the sector error and no restart.
struct DeadNodeCase {
    const char* name;
    std::function<void(VirtualController&)> fault;
    bool reachesDevice;  // the failed sets reach the controller (and its log)
};

void PrintTo(const DeadNodeCase& c, std::ostream* os) {
    *os << c.name;
}

const DeadNodeCase kDeadNodes[] = {
    {"SetFailsOnEverySector",
     [](VirtualController& c) { c.FailNext(TransferKind::LargeSet, VirtualController::kForever); },
     true},
    {"LargeReportNodeRefused",
     [](VirtualController& c) { c.RefuseOpen(InterfaceRole::LargeReport, true); }, false},
};

class LargeReportNodeDead : public Confirmation,
                            public ::testing::WithParamInterface<DeadNodeCase> {};

TEST_P(LargeReportNodeDead, SectorZeroFailsAfterTenRetriesAndTheControllerIsNotRestarted) {
    const DeadNodeCase& param = GetParam();
    VirtualController& controller = AddController();

    RunToTheEnd([&](HeadlessWindow& window) {
        // Boot mode is found (its search needs the node) before the node dies.
        window.RunFor(kWriteStartAt + 1ms);
        param.fault(controller);
    });

    const auto sets = SetsOfSector(controller, 0);
    if (param.reachesDevice) {
        ASSERT_EQ(sets.size(), 1u + kRetries) << Describe(controller.Log().All());
        for (int i = 0; i <= kRetries; ++i) {
            EXPECT_FALSE(sets[i].ok) << i;
            EXPECT_EQ(sets[i].time, SectorTick(0) + i * kStepPeriod) << i;
        }
    } else {
        EXPECT_TRUE(sets.empty());
    }
    EXPECT_TRUE(SectorReports(controller).empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{SectorFailure(0)});
    EXPECT_EQ(Boxes().at(0).shownAt, SectorTick(0) + kRetries * kStepPeriod);
    ExpectEndedWithoutRestart(controller);
    EXPECT_FALSE(FinishedShown());
    EXPECT_EQ(Control(ids::kProgress).progress.position, 0);
    EXPECT_EQ(controller.CurrentMode(), Mode::BootLoader);
}

INSTANTIATE_TEST_SUITE_P(Nodes, LargeReportNodeDead, ::testing::ValuesIn(kDeadNodes),
                         [](const auto& info) { return std::string(info.param.name); });

// A controller that starts in its boot loader gets no write start: the answer it holds is the
// one to the version query of the selection, which names no sector either.
TEST_F(Confirmation, ARefusedLargeReportNodeOfABootLoaderConfirmsNothing) {
    emulator::Config config;
    config.startInBootLoader = true;
    VirtualController& controller = AddController(config);

    RunToTheEnd([&](HeadlessWindow& window) {
        window.RunFor(1ms);  // the selection searched the node at 0 ms
        controller.RefuseOpen(InterfaceRole::LargeReport, true);
    });

    EXPECT_TRUE(controller.Log().LargeSets(kSectorReportId).empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{SectorFailure(0)});
    EXPECT_FALSE(FinishedShown());
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
    EXPECT_EQ(controller.CurrentMode(), Mode::BootLoader);
}

// ---- An answer that names something else in place of the status ------------------------------

struct ForeignCase {
    const char* name;
    int sector;  // the sector whose status is answered by something else
    // Puts the foreign answer in place; called after the sector was written.
    std::function<void(VirtualController&, HeadlessWindow&)> fault;
    // Boxes shown before the sector error.
    std::vector<std::u16string> before;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

const Bytes kVersionAnswer = {0x00, 0xB0, 0x08, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00};
const Bytes kWriteStartEcho = {0x00, 0xB0, 0x05, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};

const ForeignCase kForeignAnswers[] = {
    {"VersionAnswerAfterSector0",
     0,
     [](VirtualController& c, HeadlessWindow&) {
         c.AnswerWith(kVersionAnswer, VirtualController::kForever);
     },
     {}},
    {"WriteStartEchoAfterAMiddleSector",
     6,
     [](VirtualController& c, HeadlessWindow&) {
         c.AnswerWith(kWriteStartEcho, VirtualController::kForever);
     },
     {}},
};

class ForeignAnswer : public Confirmation, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignAnswer, IsNoConfirmationAndTheSectorIsSentAgainUntilItsRetriesEnd) {
    const ForeignCase& param = GetParam();
    VirtualController& controller = AddController();

    RunToTheEnd([&](HeadlessWindow& window) {
        RunUntilSectors(window, controller, param.sector + 1);
        param.fault(controller, window);
    });

    // The sector went out once, then once more with each retry.
    EXPECT_EQ(SectorReports(controller).size(),
              static_cast<std::size_t>(param.sector + 1 + kRetries));
    std::vector<std::u16string> boxes = param.before;
    boxes.push_back(SectorFailure(param.sector));
    EXPECT_EQ(BoxTexts(), boxes);
    EXPECT_EQ(Boxes().back().shownAt, SectorTick(param.sector + 1) + kRetries * kStepPeriod);
    ExpectEndedWithoutRestart(controller);
    EXPECT_FALSE(FinishedShown());
    EXPECT_EQ(Control(ids::kProgress).progress.position, param.sector);
    EXPECT_EQ(controller.CurrentMode(), Mode::BootLoader);
}

INSTANTIATE_TEST_SUITE_P(Answers, ForeignAnswer, ::testing::ValuesIn(kForeignAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program asks the controller's version between a sector report and its status read
// ("FW Ver." of this window is disabled during the run): the controller now holds the version
// answer in place of the sector's status. The sector is sent again, its own status confirms it,
// and the run ends well.
TEST_F(Confirmation, AVersionQueryBetweenASectorAndItsStatusSendsTheSectorAgain) {
    VirtualController& controller = AddController();
    constexpr int kSector = 4;
    RunToTheEnd([&](HeadlessWindow& window) {
        RunUntilSectors(window, controller, kSector + 1);
        window.RunFor(kStepPeriod / 2);
        EXPECT_FALSE(window.Click(ids::kFirmwareVersionButton));
        auto other = bus_->Open(controller.PathOf(emulator::InterfaceRole::Command),
                                platform::OpenMode::Write);
        ASSERT_NE(other, nullptr);
        Bytes query(9, 0x00);
        std::copy(kVersionQuery.begin(), kVersionQuery.end(), query.begin());
        ASSERT_TRUE(other->SetFeature(query.data(), query.size()));
    });
    const auto reports = SectorReports(controller);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kSectorCount + 1));
    EXPECT_EQ(reports[kSector + 1].bytes[2], kSector);  // the same sector once more
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_TRUE(HoldsImage(controller));
}

// ---- A refused write end or restart -----------------------------------------------------------

struct EndCase {
    const char* name;
    const Bytes* refused;
    Millis boxAt;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

const EndCase kEndCases[] = {
    // Without a write end the restart is not sent either.
    {"WriteEndRefused", &kWriteEnd, kWriteEndAt + kCommandTries* kFailedCommandTry},
    {"RestartRefused", &kRestart, kRestartAt + kCommandTries* kFailedCommandTry},
};

class EndRefused : public Confirmation, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndRefused, TheUserIsToldToPlugTheControllerInAgainInsteadOfFinished) {
    const EndCase& param = GetParam();
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    auto refuser = AttachBehindRefuser(controller);
    refuser->Refuse(*param.refused, kCommandTries);

    RunToTheEnd();

    EXPECT_EQ(refuser->Refused(), kCommandTries);
    EXPECT_TRUE(HoldsImage(controller));
    EXPECT_FALSE(FinishedShown());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, kNotRestarted);
    EXPECT_EQ(boxes[0].request.caption, kCaption);
    EXPECT_EQ(boxes[0].request.icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes[0].shownAt, param.boxAt);
    // The refused commands never reached the controller: it still runs its boot loader.
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
    EXPECT_EQ(controller.CurrentMode(), Mode::BootLoader);
    EXPECT_EQ(Control(ids::kProgress).progress.position, kSectorCount);
}

INSTANTIATE_TEST_SUITE_P(Commands, EndRefused, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
