// The flash job's promise, for every image it writes: the run ends with Finished only when the
// controller confirmed every sector, and then the controller holds the image; every fault ends the
// run with the outcome that names it; a second controller beside the first never sees a transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "firmware/embedded_firmware.h"
#include "flash/image_description.h"
#include "tests/flash/flash_rig.h"

namespace flash_test {
namespace {

using emulator::TransferKind;
using emulator::VirtualController;
using flash::ImageKind;
using flash::Outcome;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kChip = 0x3301;  // 12-sector image area, sectors up to 62
constexpr std::size_t kSectorBytes = 2048;
constexpr std::size_t kArea = 0x6000;
constexpr int kForever = VirtualController::kForever;

Bytes Pattern(std::size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// The firmware area the controller must hold: the carried firmware, 0x3C behind it, and the
// checksum byte that brings the last bytes of all sectors but the final one to a zero sum.
Bytes ExpectedFirmwareArea() {
    Bytes area(kArea, 0x3C);
    const auto firmware = firmware::EmbeddedFirmware();
    std::copy_n(firmware.begin(), std::min(firmware.size(), area.size()), area.begin());
    unsigned sum = 0;
    for (std::size_t k = 0; k + 1 < kArea / kSectorBytes; ++k)
        sum += area[k * kSectorBytes + kSectorBytes - 1];
    area[kArea - 2] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    return area;
}

struct Image {
    flash::ImageDescription description;
    Bytes file;  // what a file image loaded (empty for the firmware updates)
};

Image Describe(ImageKind kind) {
    switch (kind) {
        case ImageKind::Firmware:
        case ImageKind::DebugFirmware:
            return {flash::FirmwareImage(kChip, firmware::EmbeddedFirmware(),
                                         kind == ImageKind::DebugFirmware),
                    {}};
        case ImageKind::BootLoader: {
            Bytes file = Pattern(flash::kBootLoaderArea, 0x21);
            Bytes buffer(flash::kBootLoaderArea + 1, 0xFF);
            std::copy(file.begin(), file.end(), buffer.begin());
            return {flash::BootLoaderImage(kChip, buffer), file};
        }
        default: {
            const std::size_t size = kind == ImageKind::RfTest ? 3 * kSectorBytes : 4096;
            Bytes file = Pattern(size, 0x5A);
            Bytes buffer(size + 1, 0xFF);
            std::copy(file.begin(), file.end(), buffer.begin());
            return {flash::FileImage(kind, buffer, static_cast<int>(size)), file};
        }
    }
}

// What the controller holds of the image now.
bool HoldsImage(const VirtualController& controller, ImageKind kind, const Image& image) {
    const emulator::FlashState flash = controller.Flash();
    switch (kind) {
        case ImageKind::Firmware:
        case ImageKind::DebugFirmware:
            return flash.image == ExpectedFirmwareArea();
        case ImageKind::BootLoader:
            return flash.bootLoaderArea == image.file;
        default:
            break;
    }
    const int base = image.description.sectorBase;
    for (std::size_t k = 0; k * kSectorBytes < image.file.size(); ++k) {
        const auto found = flash.otherSectors.find(base + static_cast<int>(k));
        if (found == flash.otherSectors.end())
            return false;
        const Bytes expected(
            image.file.begin() + static_cast<std::ptrdiff_t>(k * kSectorBytes),
            image.file.begin() + static_cast<std::ptrdiff_t>((k + 1) * kSectorBytes));
        if (found->second != expected)
            return false;
    }
    return true;
}

// ---- The device's answers, per step ------------------------------------------------------------

enum class Fault {
    None,
    CommandSetsFail,        // from the start: no command reaches the device
    BootRequestIgnored,     // the application takes the boot request and goes on running
    SectorSetsFail,         // no sector report is taken
    StatusNamesNoSector,    // every status answer names another sector
    BusyForever,            // every answer on the command interface is busy
    UnplugAfterTwoSectors,  // pulled out after the second sector report
    WriteEndRefused,        // every command fails once the last sector is confirmed
    RestartRefused,         // every command fails once the write end went out
};

struct Row {
    const char* name;
    Fault fault;
    // The run's last outcome per image kind, in the order of kKinds.
    std::array<Outcome, 6> outcome;
};

constexpr std::array kKinds{ImageKind::Firmware, ImageKind::DebugFirmware, ImageKind::BootLoader,
                            ImageKind::Srom,     ImageKind::RfTest,        ImageKind::RfSrom};

const char* KindName(ImageKind kind) {
    constexpr const char* kNames[] = {"Firmware", "Debug",  "BootLoader",
                                      "Srom",     "RfTest", "RfSrom"};
    return kNames[static_cast<int>(kind)];
}

constexpr Outcome F = Outcome::Finished;
constexpr Outcome S = Outcome::SectorFailed;
constexpr Outcome N = Outcome::NotRestarted;

const Row kRows[] = {
    {"Healthy", Fault::None, {F, F, F, F, F, F}},
    {"CommandSetsFail",
     Fault::CommandSetsFail,
     {Outcome::BootRequestRefused, Outcome::BootRequestRefused, Outcome::StartCommandRefused, N, N,
      N}},
    {"BootRequestIgnored",
     Fault::BootRequestIgnored,
     {Outcome::BootLoaderMissing, Outcome::BootLoaderMissing, F, F, F, F}},
    {"SectorSetsFail", Fault::SectorSetsFail, {S, S, S, S, S, S}},
    {"StatusNamesNoSector", Fault::StatusNamesNoSector, {S, S, S, S, S, S}},
    // The boot-mode answer is busy too; an image of the boot loader's area takes a busy status
    // that names its sector as confirmed, and so does sector 0 of every image.
    {"BusyForever",
     Fault::BusyForever,
     {Outcome::BootLoaderMissing, Outcome::BootLoaderMissing, F, S, S, S}},
    {"UnplugAfterTwoSectors", Fault::UnplugAfterTwoSectors, {S, S, S, S, S, S}},
    {"WriteEndRefused", Fault::WriteEndRefused, {N, N, N, N, N, N}},
    {"RestartRefused", Fault::RestartRefused, {N, N, N, N, N, N}},
};

struct Case {
    Row row;
    ImageKind kind;
    Outcome expected;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Row& row : kRows) {
        for (std::size_t k = 0; k < kKinds.size(); ++k)
            cases.push_back({row, kKinds[k], row.outcome[k]});
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.row.name << " " << KindName(c.kind);
}

class FlashJobPromise : public ::testing::TestWithParam<Case> {};

void ApplyFault(FlashRig& rig, VirtualController& controller, Fault fault, int sectors) {
    switch (fault) {
        case Fault::None:
            return;
        case Fault::CommandSetsFail:
            controller.FailNext(TransferKind::CommandSet, kForever);
            return;
        case Fault::BootRequestIgnored:
            controller.IgnoreBootRequest(true);
            return;
        case Fault::SectorSetsFail:
            controller.FailNext(TransferKind::LargeSet, kForever);
            return;
        case Fault::StatusNamesNoSector:
            controller.WrongSectorEcho(kForever);
            return;
        case Fault::BusyForever:
            controller.BusyFor(kForever);
            return;
        case Fault::UnplugAfterTwoSectors:
            controller.UnplugAfter(TransferKind::LargeSet, 2);
            return;
        case Fault::WriteEndRefused:
            rig.onEvent = [&controller, sectors](const flash::Event& event) {
                if (event.outcome == Outcome::SectorsConfirmed && event.sector == sectors)
                    controller.FailNext(TransferKind::CommandSet, kForever);
            };
            return;
        case Fault::RestartRefused:
            // The write end of the last sector's step still goes out; the restart of the next
            // step finds the controller gone.
            rig.onEvent = [&controller, sectors](const flash::Event& event) {
                if (event.outcome == Outcome::SectorsConfirmed && event.sector == sectors)
                    controller.UnplugAfter(TransferKind::CommandSet, 1);
            };
            return;
    }
}

TEST_P(FlashJobPromise, FinishesOnlyWhenEverySectorWasConfirmed) {
    const Case& c = GetParam();
    FlashRig rig;
    emulator::Config config;
    config.chipId = kChip;
    VirtualController& controller = rig.Plug(config);
    emulator::Config other = config;
    other.instanceId = 0x55AA55AA;  // an identical controller on another port
    other.portDigit = '8';
    VirtualController& beside = rig.Plug(other);
    ASSERT_TRUE(rig.Select());
    Image image = Describe(c.kind);
    const int sectors = image.description.SectorCount();
    ApplyFault(rig, controller, c.row.fault, sectors);

    ASSERT_TRUE(rig.Run(image.description));

    EXPECT_STREQ(flash::OutcomeName(rig.last.outcome), flash::OutcomeName(c.expected))
        << "at sector " << rig.last.sector;
    const bool finished = std::any_of(rig.events.begin(), rig.events.end(),
                                      [](const flash::Event& e) { return e.outcome == F; });
    EXPECT_EQ(finished, c.expected == F);
    if (c.expected == F || c.expected == N) {
        EXPECT_TRUE(HoldsImage(controller, c.kind, image));
    }
    // Every sector confirmed before the run may say so.
    int confirmed = -1;
    for (const flash::Event& event : rig.events) {
        if (event.outcome == Outcome::SectorsConfirmed)
            confirmed = event.sector;
    }
    if (c.expected == F) {
        EXPECT_EQ(confirmed, sectors);
    } else if (c.expected != N) {
        EXPECT_LT(confirmed, sectors);
    }
    EXPECT_TRUE(beside.Log().All().empty()) << "the controller beside was reached";
}

INSTANTIATE_TEST_SUITE_P(EveryImage, FlashJobPromise, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                             return std::string(info.param.row.name) + "_" +
                                    KindName(info.param.kind);
                         });

// ---- The steps as the window paces them ---------------------------------------------------------

TEST(FlashJobSteps, TheFirmwareUpdateGoesThroughBootWaitSectorsAndFinish) {
    FlashRig rig;
    emulator::Config config;
    config.chipId = kChip;
    rig.Plug(config);
    ASSERT_TRUE(rig.Select());
    flash::FlashJob job(*rig.device, *rig.clock, Describe(ImageKind::Firmware).description, &rig);

    std::vector<flash::Stage> stages;
    flash::StepResult result = job.Start();
    EXPECT_EQ(result.outcome, Outcome::BootRequested);
    while (result.next != flash::Stage::Ended && stages.size() < 100) {
        stages.push_back(result.next);
        rig.clock->Advance(flash::FlashJob::kStepPeriod);
        result = job.Step(result.next);
    }
    EXPECT_EQ(result.outcome, Outcome::Finished);
    // The boot loader answers at the first check (the controller is back after 500 ms), then one
    // step per sector and one for the write end, then the restart.
    const std::size_t boot =
        static_cast<std::size_t>(std::count(stages.begin(), stages.end(), flash::Stage::BootWait));
    EXPECT_EQ(boot, 1u);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), flash::Stage::Sectors), 13);
    EXPECT_EQ(stages.back(), flash::Stage::Finish);
}

TEST(FlashJobSteps, TheDebugUpdateTellsEveryStatusAnswerBeforeItIsJudged) {
    FlashRig rig;
    emulator::Config config;
    config.chipId = kChip;
    rig.Plug(config);
    ASSERT_TRUE(rig.Select());
    ASSERT_TRUE(rig.Run(Describe(ImageKind::DebugFirmware).description));
    std::vector<int> answered;
    for (const flash::Event& event : rig.events) {
        if (event.outcome == Outcome::StatusAnswer) {
            answered.push_back(event.sector);
            EXPECT_EQ(event.answer[2], 0x0A);  // the sector report's echo
            EXPECT_EQ(event.answer[3], event.sector);
        }
    }
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(rig.last.outcome, Outcome::Finished);
}

TEST(FlashJobSteps, TheCarriedUpdateTellsNoStatusAnswer) {
    FlashRig rig;
    emulator::Config config;
    config.chipId = kChip;
    rig.Plug(config);
    ASSERT_TRUE(rig.Select());
    ASSERT_TRUE(rig.Run(Describe(ImageKind::Firmware).description));
    EXPECT_TRUE(std::none_of(rig.events.begin(), rig.events.end(), [](const flash::Event& e) {
        return e.outcome == Outcome::StatusAnswer;
    }));
}

// ---- Descriptions
// --------------------------------------------------------------------------------

TEST(ImageDescriptions, SectorBasesAndTheSectorsAChipTakes) {
    struct DescriptionCase {
        ImageKind kind;
        int size;
        uint16_t chip;
        int base;
        std::optional<int> unwritable;
    };
    const DescriptionCase cases[] = {
        {ImageKind::Srom, 4096, 0x3301, 61, std::nullopt},
        {ImageKind::RfSrom, 4096, 0x3301, 59, std::nullopt},
        {ImageKind::RfTest, 20480, 0x3301, 53, std::nullopt},
        {ImageKind::RfTest, 20481, 0x3301, 53, 10},  // an eleventh sector would be number 63
        {ImageKind::Srom, 100, 0x2301, 61, 0},       // no sectors above 15 below 0x2600
    };
    for (const DescriptionCase& c : cases) {
        const flash::ImageDescription d =
            flash::FileImage(c.kind, Bytes(static_cast<std::size_t>(c.size) + 1, 0xFF), c.size);
        EXPECT_EQ(d.sectorBase, c.base) << KindName(c.kind);
        EXPECT_EQ(flash::FirstUnwritableSector(c.chip, d), c.unwritable) << c.size;
        EXPECT_FALSE(d.entersBootLoader);
        EXPECT_FALSE(d.startCommand.has_value());
    }
}

}  // namespace
}  // namespace flash_test

namespace flash_test {
namespace {

// Two identical controllers written at the same time, each through its own protocol object that
// keeps its own large-report list: the steps interleave on one clock, and each controller gets
// its own twelve sectors and nothing of the other's run.
TEST(FlashJobsAtOnce, TwoControllersEachThroughItsOwnObject) {
    FlashRig rig;  // the clock and the bus
    emulator::Config first;
    first.chipId = kChip;
    emulator::Config second = first;
    second.instanceId = 0x55AA55AA;
    second.portDigit = '8';
    std::array<VirtualController*, 2> controllers{&rig.Plug(first), &rig.Plug(second)};
    std::array<std::unique_ptr<protocol::CIcTovik>, 2> devices;
    std::vector<std::unique_ptr<flash::FlashJob>> jobs;
    for (std::size_t k = 0; k < 2; ++k) {
        devices[k] = std::make_unique<protocol::CIcTovik>(rig.bus, rig.clock);
        devices[k]->KeepOwnLists();
        devices[k]->Reset();
        ASSERT_TRUE(devices[k]->SetChipModel(kChip));
        ASSERT_TRUE(
            devices[k]->SetDevicePath(controllers[k]->PathOf(emulator::InterfaceRole::Command)));
        devices[k]->SetLargeReportIds(first.vendorId, first.productId);
        ASSERT_TRUE(devices[k]->FindLargeReportInterfaces(first.vendorId, first.productId));
        jobs.push_back(std::make_unique<flash::FlashJob>(
            *devices[k], *rig.clock, Describe(ImageKind::Firmware).description));
    }
    std::array<flash::StepResult, 2> results{jobs[0]->Start(), jobs[1]->Start()};
    for (int step = 0; step < 100; ++step) {
        if (results[0].next == flash::Stage::Ended && results[1].next == flash::Stage::Ended)
            break;
        rig.clock->Advance(flash::FlashJob::kStepPeriod);
        for (std::size_t k = 0; k < 2; ++k) {
            if (results[k].next != flash::Stage::Ended)
                results[k] = jobs[k]->Step(results[k].next);
        }
    }
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_STREQ(flash::OutcomeName(results[k].outcome), "Finished");
        EXPECT_EQ(controllers[k]->Flash().image, ExpectedFirmwareArea());
        EXPECT_EQ(controllers[k]->Log().LargeSets(0x0A).size(), 12u);
    }
    jobs.clear();
    for (auto& device : devices) device.reset();
}

}  // namespace
}  // namespace flash_test
