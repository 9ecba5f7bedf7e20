// The other image updates end to end in the engineering window: the boot loader (DFU), the debug
// update, the sensor SROM, the RF test image and the RF SROM, each from the click through its
// confirmation and file dialog to the controller's memory, on the virtual clock.
#include "app/image_updates.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"
#include "imagefiles/output_names.h"
#include "platform/text.h"

namespace e2e {
namespace {

namespace ids = control_ids;
using emulator::Mode;

// Every click in these tests comes after RunFor(kSelected), so the device list has settled. Tests
// for a chip outside the shipped list replace the selection only after this wait.
constexpr Millis kSelected{2000};  // well past the selection of a controller plugged in at 0
// 0x2000 is 8192 bytes, the boot-loader area the DFU tests compare whole. A shorter file leaves
// the rest of the area at 0xFF, and the progress bar counts four sectors over it.
constexpr int kBootLoaderBytes = 0x2000;
// The "05" start and abort go with the family 33 and family 22 rows of the table below, and the
// "06" start goes with families 29 and 26. Tests look them up in the controller's log through
// CommandsOf.
const Bytes kDfuStart05 = {0x00, 0xC4, 0x05, 0xF1, 0x00, 0x00};
const Bytes kDfuAbort05 = {0x00, 0xC4, 0x05, 0xF2, 0x00, 0x00};
const Bytes kDfuStart06 = {0x00, 0xC4, 0x06, 0x03, 0x00, 0x00};
// Caption of each per-sector status box that the debug update shows.
constexpr std::u16string_view kCheckResult = u"Check Result";

// The failure text for the sector at `index`, its position within the run counted from 0, not its
// flash number. For example, the first SROM sector, flash sector 61, fails as SectorFailure(0).
std::u16string SectorFailure(int index) {
    return std::u16string(kCannotWriteSector) + platform::DecimalText(index);
}

// Bytes that tell every position apart (and are never all 0xFF).
Bytes Pattern(std::size_t size, uint8_t seed) {
    Bytes bytes(size);
    // The value is kept to its low eight bits. With seed 0x21, byte 0 is 0x21 and byte 1 is 0x28.
    // The i >> 8 term flips bits per 256-byte block, so byte 256 gives 0x20 where byte 0 gave
    // 0x21, although i * 7 repeats its cycle.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 8));
    return bytes;
}

// Formats with no padding and no prefix, as the debug status boxes print numbers: 176 gives u"b0"
// and 10 gives u"a".
std::u16string LowerHex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return platform::FromAscii(text);
}

std::vector<int> SectorNumbers(const VirtualController& controller) {
    std::vector<int> numbers;
    // Byte 2 of each logged sector report is taken as its sector number. at() throws on a report
    // shorter than three bytes instead of reading past it.
    for (const auto& record : SectorReports(controller)) numbers.push_back(record.bytes.at(2));
    return numbers;
}

class ImageUpdateTest : public UpdaterTest {
  protected:
    // Every test here runs in engineering mode, whose Yes/No question before each update
    // TextsAfterQuestion strips from the box list.
    ImageUpdateTest() {
        UseEngineeringMode();
        // The folder name joins the process id and the test name, so concurrent test processes and
        // different tests use separate folders. remove_all first clears anything an earlier run
        // left behind.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ostrel-images-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~ImageUpdateTest() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // These updates write other memory than the application image; each test checks its own.
    void TearDown() override {}

    std::u16string WriteBin(const std::string& name, const Bytes& bytes) {
        const auto path = folder_ / name;
        // Creating the parent lets names with a folder, such as "x-vendor.d/boot.bin", land inside
        // the test's folder.
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is queued as a file-dialog answer.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // The UTF-16 path is what tests queue with QueueFileAnswer and what the question text
        // embeds.
        return path.u16string();
    }
    // An EEPROM text: the bytes as hexadecimal numbers, sixteen to a CR LF line.
    std::u16string WriteHexText(const std::string& name, const Bytes& bytes) {
        std::string text;
        // For example, 17 bytes give sixteen numbers ending in CR LF and a second line holding one
        // number and a trailing space. A full line never has a space before its CR LF.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char number[8];
            // %02X writes two uppercase digits, so 0x0A becomes "0A" and 0xFF becomes "FF".
            std::snprintf(number, sizeof number, "%02X", bytes[i]);
            text += number;
            text += (i % 16 == 15) ? "\r\n" : " ";
        }
        const auto path = folder_ / name;
        // Binary mode keeps the CR LF pairs exactly as built above.
        std::ofstream(path, std::ios::binary) << text;
        return path.u16string();
    }

    // A device list that lists a controller of this chip (the shipped list holds 0x3300 and
    // 0x3301 only): its entry selected as the selection step does it.
    void SelectChip(uint16_t chipId) {
        COstrelDlg& dialog = *dialog_;
        // The device poll is stopped first, so the one-entry list built here is the one the
        // selection handler reads.
        dialog.KillTimer(timer_ids::kDevicePoll);
        // A table built from one chip id must yield exactly one entry. A failed ASSERT here
        // returns only from this helper.
        ASSERT_EQ(dialog.DeviceTable().CreateDeviceTable(&chipId, 1, true), 1);
        dialog.ComboReset(ids::kDeviceList);
        dialog.ComboAdd(ids::kDeviceList, u"controller");
        dialog.ComboSelect(ids::kDeviceList, 0);
        // Calling the selection handler directly makes the listed chip current. The check after it
        // confirms that Tovik now reports that chip.
        dialog.Selection().OnDeviceSelected();
        ASSERT_EQ(dialog.Tovik().Chip(), chipId);
    }

    // Runs the window: the controller (of chip `chipId`) is selected, `beforeClick` runs, the
    // button is clicked (its question answered Yes), `during` runs, and the run goes on until
    // nothing of it is pending.
    void ClickAndRun(uint16_t chipId, int button,
                     const std::function<void(HeadlessWindow&)>& beforeClick = {},
                     const std::function<void(HeadlessWindow&)>& during = {}) {
        RunToTheEnd([&](HeadlessWindow& window) {
            window.RunFor(kSelected);
            // 0x3300 and 0x3301 are in the shipped list, so the ordinary selection during RunFor
            // already picked them. Any other chip goes through SelectChip.
            if (chipId != 0x3300 && chipId != 0x3301)
                SelectChip(chipId);
            // beforeClick runs after selection and before the click. Fault injection such as
            // FailNext or UnplugAfter therefore applies from the update's first transfer.
            if (beforeClick)
                beforeClick(window);
            window.DeliverCommand(button, platform::ui::Notification::Clicked);
            if (during)
                during(window);
        });
    }

    // The texts of the boxes without the engineering mode's question (the run's first Yes/No
    // box, asked once the file is loaded).
    std::vector<std::u16string> TextsAfterQuestion() const {
        std::vector<std::u16string> texts;
        // Only the first Yes/No box is dropped. Later ones, such as the question Esc raises during
        // the DFU write, stay in the list, and the Esc test relies on that.
        bool asked = false;
        for (const auto& box : Boxes()) {
            if (!asked && box.request.buttons == platform::BoxButtons::YesNo) {
                asked = true;
                continue;
            }
            texts.push_back(box.request.text);
        }
        return texts;
    }

    // Per-test scratch folder, made in the constructor and removed in the destructor.
    std::filesystem::path folder_;
};

// ---- The boot-loader (DFU) update -------------------------------------------------------------

struct DfuCase {
    const char* name;
    uint16_t chipId;
    uint8_t firmwareVersion;
    std::string file;  // in the test's folder
    std::size_t size;
    // nullptr marks the refused rows, where the test checks that no file dialog, no sector report
    // and neither start command occurred.
    const Bytes* start;                 // the DFU start; nothing when the run is refused
    // For 8192-byte files the pattern's last two bytes are replaced by the stamp. For example,
    // "boot-v300.bin" stamps 44, which is 300 mod 256.
    std::optional<uint8_t> version;     // stamped at 8191 (0x3C at 8190)
    // With a version tag the path is cut right after the tag's digits: "boot-v12.bin" ends as
    // "/boot-v12". Without a tag it keeps the whole name.
    std::u16string pathEnd;             // what CurrentPath ends with afterwards
    std::vector<std::u16string> boxes;  // after the question
};

// gtest calls PrintTo to show a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const DfuCase& c, std::ostream* os) {
    *os << c.name;
}

// The family 29 rows show the version notice before the finish box; every other row that runs
// shows the finish box alone.
const std::vector<std::u16string> kFinishedOnly = {std::u16string(kFinished)};
const std::vector<std::u16string> kNoticeThenFinished = {std::u16string(kBootLoaderVersionNotice),
                                                         std::u16string(kFinished)};

// By family: 33 at firmware 0 runs with the 05 start and stamps nothing. 29 uses the 06 start and
// stamps only when the file name has a tag with digits. 26 runs at firmware 6 and is refused at 5.
// 22 is refused at 31 and runs at 32 with the 05 start.
const DfuCase kDfuCases[] = {
    {"Family33AnyVersion3000Bytes",
     0x3301,
     0,
     "boot.bin",
     3000,
     &kDfuStart05,
     {},
     u"boot.bin",
     kFinishedOnly},
    {"Family29VersionFromTheFileName", 0x2901, 0x15, "boot-v12.bin", 8192, &kDfuStart06, 12,
     u"/boot-v12", kNoticeThenFinished},
    {"Family29VersionLowEightBits", 0x2901, 0x15, "boot-v300.bin", 8192, &kDfuStart06, 44,
     u"/boot-v300", kNoticeThenFinished},
    {"Family29NoVersionInTheName",
     0x2901,
     0x15,
     "boot.bin",
     8192,
     &kDfuStart06,
     {},
     u"/boot.bin",
     kNoticeThenFinished},
    {"Family29VersionTagInAFolderOnly",
     0x2901,
     0x15,
     "x-vendor.d/boot.bin",
     8192,
     &kDfuStart06,
     {},
     u"x-vendor.d/boot.bin",
     kNoticeThenFinished},
    {"Family29TagWithoutDigits",
     0x2901,
     0x15,
     "boot-vx.bin",
     8192,
     &kDfuStart06,
     {},
     u"/boot-vx.bin",
     kNoticeThenFinished},
    {"Family26Version6",
     0x2601,
     6,
     "boot.bin",
     4096,
     &kDfuStart06,
     {},
     u"/boot.bin",
     kFinishedOnly},
    {"Family26Version5",
     0x2601,
     5,
     "boot.bin",
     4096,
     nullptr,
     {},
     u"",
     {std::u16string(kNoSupport)}},
    {"Family22Version31",
     0x2201,
     31,
     "boot.bin",
     4096,
     nullptr,
     {},
     u"",
     {std::u16string(kNoSupport)}},
    {"Family22Version32",
     0x2201,
     32,
     "boot.bin",
     4096,
     &kDfuStart05,
     {},
     u"/boot.bin",
     kFinishedOnly},
};

// Each DfuCase becomes one test instance, named by its `name` through the generator at
// INSTANTIATE_TEST_SUITE_P.
class DfuUpdate : public ImageUpdateTest, public ::testing::WithParamInterface<DfuCase> {};

TEST_P(DfuUpdate, WritesTheBootLoaderAreaWithItsStartAndSectorsZeroToThree) {
    const DfuCase& param = GetParam();
    emulator::Config config = DefaultConfig();
    config.chipId = param.chipId;
    config.firmwareVersion = param.firmwareVersion;
    VirtualController& controller = AddController(config);
    const Bytes file = Pattern(param.size, 0x21);
    backend_.QueueFileAnswer(WriteBin(param.file, file));

    // Chips 0x2901, 0x2601 and 0x2201 are not in the shipped list, so ClickAndRun selects them
    // through SelectChip before clicking.
    ClickAndRun(param.chipId, ids::kDfuUpdateButton);

    EXPECT_EQ(TextsAfterQuestion(), param.boxes);
    const auto flash = controller.Flash();
    // A refused run stops before the file dialog, so the queued file is never read.
    if (param.start == nullptr) {
        EXPECT_TRUE(backend_.FileDialogs().empty());
        EXPECT_TRUE(controller.Log().LargeSets(kSectorReportId).empty());
        EXPECT_TRUE(CommandsOf(controller, kDfuStart05).empty());
        EXPECT_TRUE(CommandsOf(controller, kDfuStart06).empty());
        return;
    }
    EXPECT_EQ(CommandsOf(controller, *param.start).size(), 1u) << Describe(controller.Log().All());
    // Sectors 0 to 3 are written for every accepted row, the 3000-byte file included.
    EXPECT_EQ(SectorNumbers(controller), (std::vector<int>{0, 1, 2, 3}));
    // Expected area: the file's bytes, then 0xFF up to 8192. In the 3000-byte row, bytes 3000 to
    // 8191 stay 0xFF.
    Bytes expected(kBootLoaderBytes, 0xFF);
    std::copy(file.begin(), file.end(), expected.begin());
    if (param.version) {
        // Applied after the copy, so the stamp overwrites the pattern's last two bytes.
        expected[8190] = 0x3C;
        expected[8191] = *param.version;
    }
    EXPECT_EQ(flash.bootLoaderArea, expected);
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).size(), 1u);
    EXPECT_EQ(CommandsOf(controller, kRestart).size(), 1u);
    // Four steps, one per boot-loader sector, all completed.
    EXPECT_EQ(Control(ids::kProgress).progress.upper, 4);
    EXPECT_EQ(Control(ids::kProgress).progress.position, 4);
    // CurrentPath ends with the file's path, cut after the version tag when one was read.
    const std::u16string& path = dialog_->Program().Files.CurrentPath.Text();
    EXPECT_TRUE(path.ends_with(param.pathEnd)) << platform::ToUtf8(path);
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
    // The boot-loader write leaves the application image runnable, so the controller restarts into
    // its application.
    EXPECT_TRUE(flash.check.Runnable());  // the application image is untouched
}

INSTANTIATE_TEST_SUITE_P(Families, DfuUpdate, ::testing::ValuesIn(kDfuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageUpdateTest, ARefusedDfuStartWritesNoSector) {
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    // The refuser sits between the bus and the controller. Refuse(kDfuStart05, 1000) makes it turn
    // down that command.
    auto refuser = AttachBehindRefuser(controller);
    refuser->Refuse(kDfuStart05, 1000);
    backend_.QueueFileAnswer(WriteBin("boot.bin", Pattern(8192, 3)));

    ClickAndRun(0x3301, ids::kDfuUpdateButton);

    // At least one refusal happened, so the failure box below comes from the refused start.
    EXPECT_GT(refuser->Refused(), 0);
    EXPECT_EQ(TextsAfterQuestion(), std::vector<std::u16string>{std::u16string(kCommandFailed)});
    EXPECT_TRUE(controller.Log().LargeSets(kSectorReportId).empty());
    // No byte of the boot-loader area changed from 0xFF.
    EXPECT_EQ(controller.Flash().bootLoaderArea, Bytes(kBootLoaderBytes, 0xFF));
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
}

// Esc between a boot-loader sector and its confirmation asks first, naming the boot loader; No
// lets the update confirm every sector, end the write and restart.
TEST_F(ImageUpdateTest, EscDuringTheDfuUpdateAsksAndNoLetsItFinish) {
    VirtualController& controller = AddController();
    const Bytes file = Pattern(8192, 7);
    backend_.QueueFileAnswer(WriteBin("boot.bin", file));

    ClickAndRun(0x3301, ids::kDfuUpdateButton, {}, [&](HeadlessWindow& window) {
        // Waits up to 20 s on the virtual clock for two sector reports, so Esc lands in the middle
        // of the write. The No answer is queued before Escape because the box is asked when Escape
        // is pressed.
        ASSERT_TRUE(window.RunUntil([&] { return SectorReports(controller).size() >= 2; }, 20s));
        backend_.QueueBoxAnswer(platform::BoxResult::No);
        EXPECT_TRUE(window.PressEscape());
        // PressEscape is handled and the window keeps running, because No lets the update go on.
        EXPECT_TRUE(window.IsRunning());
    });

    const auto texts = TextsAfterQuestion();
    ASSERT_EQ(texts.size(), 2u);
    // texts[0] is the Esc question. Its text carries the counter "Sector 2 / 4", matching the two
    // sectors already reported.
    EXPECT_NE(texts[0].find(u"正在將 Bootloader 寫入控制器 (Sector 2 / 4)"), std::u16string::npos)
        << platform::ToUtf8(texts[0]);
    // Boxes()[1] is that same Esc box, Boxes()[0] being the engineering question. No is its
    // default button.
    EXPECT_TRUE(Boxes()[1].request.defaultNo);
    EXPECT_EQ(texts[1], kFinished);
    // All four sectors are still written after the No answer.
    EXPECT_EQ(SectorNumbers(controller), (std::vector<int>{0, 1, 2, 3}));
    Bytes expected(kBootLoaderBytes, 0xFF);
    std::copy(file.begin(), file.end(), expected.begin());
    EXPECT_EQ(controller.Flash().bootLoaderArea, expected);
    EXPECT_EQ(CommandsOf(controller, kRestart).size(), 1u);
}

TEST_F(ImageUpdateTest, AFailedFirstDfuSectorSendsTheDfuAbort) {
    VirtualController& controller = AddController();
    backend_.QueueFileAnswer(WriteBin("boot.bin", Pattern(8192, 3)));

    // FailNext(LargeSet, 1) makes the first large-report set, that is the first sector, fail after
    // the DFU start succeeded.
    ClickAndRun(0x3301, ids::kDfuUpdateButton,
                [&](HeadlessWindow&) { controller.FailNext(TransferKind::LargeSet, 1); });

    EXPECT_EQ(TextsAfterQuestion(), std::vector<std::u16string>{SectorFailure(0)});
    EXPECT_EQ(CommandsOf(controller, kDfuStart05).size(), 1u);
    // The failed sector triggers exactly one abort matching its start.
    EXPECT_EQ(CommandsOf(controller, kDfuAbort05).size(), 1u);
    // The failed sector left no sector report in the log.
    EXPECT_TRUE(SectorReports(controller).empty());
    // The controller's console no longer shows a boot-loader update after the abort.
    EXPECT_FALSE(controller.Console().bootLoaderUpdate);
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
}

// ---- SROM, RF test and RF SROM ----------------------------------------------------------------

struct FileImageCase {
    const char* name;
    int button;
    uint16_t chipId;
    bool hexText;  // an EEPROM text file, else a ".Bin"
    std::size_t size;
    // Flash sector numbers: SROM starts at 61, RF SROM at 59 and RF test at 53.
    std::vector<int> sectors;  // sector numbers written
    int progressUpper;
    std::vector<std::u16string> boxes;  // after the question
};

void PrintTo(const FileImageCase& c, std::ostream* os) {
    *os << c.name;
}

// RF test may use sectors 53 to 62, ten in all. A file needing more fails as SectorFailure(10)
// before any write. Chips 0x2301 and 0x2201 fail at position 0.
const FileImageCase kFileImages[] = {
    {"Srom4096", ids::kSromUpdateButton, 0x3301, true, 4096, {61, 62}, 2, kFinishedOnly},
    {"Srom2048", ids::kSromUpdateButton, 0x3301, true, 2048, {61}, 1, kFinishedOnly},
    {"Srom3000", ids::kSromUpdateButton, 0x3301, true, 3000, {61, 62}, 1, kFinishedOnly},
    {"RfSrom4096", ids::kRfSromUpdateButton, 0x3301, true, 4096, {59, 60}, 2, kFinishedOnly},
    {"RfTestTenSectors",
     ids::kRfTestUpdateButton,
     0x3301,
     false,
     20480,
     {53, 54, 55, 56, 57, 58, 59, 60, 61, 62},
     10,
     kFinishedOnly},
    // More sectors than the numbers 53 to 62 hold: refused before the first is written.
    {"RfTestElevenSectors",
     ids::kRfTestUpdateButton,
     0x3301,
     false,
     24576,
     {},
     0,
     {SectorFailure(10)}},
    // Chips below 0x2600 have no sectors above 15.
    {"SromBelow2600", ids::kSromUpdateButton, 0x2301, true, 4096, {}, 0, {SectorFailure(0)}},
    {"RfTestBelow2600", ids::kRfTestUpdateButton, 0x2301, false, 2048, {}, 0, {SectorFailure(0)}},
    {"RfSromBelow2600", ids::kRfSromUpdateButton, 0x2201, true, 100, {}, 0, {SectorFailure(0)}},
};

class FileImageUpdate : public ImageUpdateTest,
                        public ::testing::WithParamInterface<FileImageCase> {};

TEST_P(FileImageUpdate, WritesItsSectorsAndTheControllerKeepsThem) {
    const FileImageCase& param = GetParam();
    emulator::Config config = DefaultConfig();
    config.chipId = param.chipId;
    // Every row uses firmware 0x40, so only the chip and the file decide the outcome.
    config.firmwareVersion = 0x40;
    VirtualController& controller = AddController(config);
    const Bytes file = Pattern(param.size, 0x5A);
    // Hex-text rows go through WriteHexText; the others are written as raw bytes.
    backend_.QueueFileAnswer(param.hexText ? WriteHexText("image.txt", file)
                                           : WriteBin("image.bin", file));

    ClickAndRun(param.chipId, param.button);

    EXPECT_EQ(TextsAfterQuestion(), param.boxes);
    EXPECT_EQ(SectorNumbers(controller), param.sectors) << Describe(controller.Log().All());
    const auto flash = controller.Flash();
    // Refused images leave no report, no written sector and no write end.
    if (param.sectors.empty()) {
        EXPECT_TRUE(controller.Log().LargeSets(kSectorReportId).empty());
        EXPECT_TRUE(flash.otherSectors.empty());
        EXPECT_TRUE(CommandsOf(controller, kWriteEnd).empty());
        return;
    }
    // The file is padded with 0xFF to whole sectors. In Srom3000 the second sector holds the
    // file's tail, then 0xFF.
    Bytes padded(param.sectors.size() * kSectorBytes, 0xFF);
    std::copy(file.begin(), file.end(), padded.begin());
    // otherSectors holds only the written sectors, keyed by flash number, so at() below fails
    // loudly on a wrong number.
    ASSERT_EQ(flash.otherSectors.size(), param.sectors.size());
    for (std::size_t k = 0; k < param.sectors.size(); ++k) {
        const Bytes expected(padded.begin() + k * kSectorBytes,
                             padded.begin() + (k + 1) * kSectorBytes);
        EXPECT_EQ(flash.otherSectors.at(param.sectors[k]), expected) << k;
    }
    EXPECT_EQ(Control(ids::kProgress).progress.upper, param.progressUpper);
    EXPECT_EQ(Control(ids::kProgress).progress.position, param.progressUpper);
    EXPECT_EQ(CommandsOf(controller, kWriteEnd).size(), 1u);
    EXPECT_EQ(CommandsOf(controller, kRestart).size(), 1u);
    EXPECT_TRUE(flash.check.Runnable());
    // One sector per second, the first right at the click.
    const auto reports = SectorReports(controller);
    // Consecutive reports must be exactly kStepPeriod apart.
    for (std::size_t k = 1; k < reports.size(); ++k) {
        EXPECT_EQ(reports[k].time - reports[k - 1].time, kStepPeriod) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FileImageUpdate, ::testing::ValuesIn(kFileImages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageUpdateTest, ACancelledFileDialogShowsFailedAndSendsNothing) {
    VirtualController& controller = AddController();
    ClickAndRun(0x3301, ids::kSromUpdateButton);  // no file answer queued: Cancel
    // The question comes only once a file is loaded. With no Yes/No box to drop,
    // TextsAfterQuestion returns every box, and the load failure is the only one.
    EXPECT_EQ(TextsAfterQuestion(), std::vector<std::u16string>{std::u16string(kLoadFailed)});
    EXPECT_TRUE(controller.Log().LargeSets(kSectorReportId).empty());
}

// ---- The question of the engineering mode -----------------------------------------------------

// Asked once the file is loaded: the file, the controller as the device list names it, the
// sectors the file resolves to and the bytes written. No sends nothing.
struct QuestionCase {
    const char* name;
    int button;
    const char* file;  // nothing: the debug update, which loads no file
    bool hexText;
    std::size_t size;
    std::u16string_view start;  // the question up to the file
    std::u16string_view rest;   // after the file
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.name;
}

// The device list's name for the default controller. The debug question names it where the other
// questions name the file.
constexpr std::u16string_view kController = u"[0]: Ostrel Gaming Mouse";

// SROM quotes 61 - 61 for 2000 bytes and 61 - 62 for 4096, and RF test quotes 53 - 54 for 4000.
// The DFU row always quotes 0 - 3 and 8192 bytes, even for a 3000-byte file.
const QuestionCase kQuestions[] = {
    {"DfuShortFile", ids::kDfuUpdateButton, "boot.bin", false, 3000, u"更新DFU: 將檔案 ",
     u" 寫入 [0]: Ostrel Gaming Mouse 的 Bootloader 區, Flash Sector 0 - 3 (8192 個位元組)."},
    {"SromOneSector", ids::kSromUpdateButton, "srom.txt", true, 2000, u"更新SROM: 將檔案 ",
     u" 的資料寫入 [0]: Ostrel Gaming Mouse 的感測器 SROM, Flash Sector 61 - 61 (2000 個位元組)."},
    {"SromTwoSectors", ids::kSromUpdateButton, "srom.txt", true, 4096, u"更新SROM: 將檔案 ",
     u" 的資料寫入 [0]: Ostrel Gaming Mouse 的感測器 SROM, Flash Sector 61 - 62 (4096 個位元組)."},
    {"RfTestTwoSectors", ids::kRfTestUpdateButton, "rf.bin", false, 4000, u"更新RF測試: 將檔案 ",
     u" 寫入 [0]: Ostrel Gaming Mouse 的 RF 測試程式區, Flash Sector 53 - 54 (4000 個位元組)."},
    {"RfTestTenSectors", ids::kRfTestUpdateButton, "rf.bin", false, 20480, u"更新RF測試: 將檔案 ",
     u" 寫入 [0]: Ostrel Gaming Mouse 的 RF 測試程式區, Flash Sector 53 - 62 (20480 個位元組)."},
    {"RfSrom", ids::kRfSromUpdateButton, "rf.txt", true, 4096, u"更新RF-SROM: 將檔案 ",
     u" 的資料寫入 [0]: Ostrel Gaming Mouse 的 RF SROM, Flash Sector 59 - 60 (4096 個位元組)."},
    {"Debug", ids::kDebugUpdateButton, nullptr, false, 0, u"更新韌體(DBG): 清除 ",
     u" 的 Code Flash, 再寫入本程式所帶的韌體, 並顯示每個狀態."},
};

class Question : public ImageUpdateTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(Question, ComesAfterTheFileNamesWhatIsWrittenWhereAndNoSendsNothing) {
    const QuestionCase& param = GetParam();
    VirtualController& controller = AddController();
    // Snapshot, to show afterwards that No left the boot-loader area untouched.
    const Bytes before = controller.Flash().bootLoaderArea;
    std::u16string path;
    if (param.file != nullptr) {
        const Bytes file = Pattern(param.size, 1);
        path = param.hexText ? WriteHexText(param.file, file) : WriteBin(param.file, file);
        backend_.QueueFileAnswer(path);
    }
    // The only box answer queued, so it answers the engineering question.
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    // No SelectChip is needed here: the default chip is in the shipped list.
    RunToTheEnd([&](HeadlessWindow& window) {
        window.RunFor(kSelected);
        window.DeliverCommand(param.button, platform::ui::Notification::Clicked);
    });

    const auto boxes = Boxes();
    // Exactly one box, because No ends the run without any further message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::YesNo);
    const std::u16string named = param.file != nullptr ? path : std::u16string(kController);
    // The full text is the start, the path or controller name, and the rest, followed by a blank
    // line and the closing question.
    EXPECT_EQ(boxes[0].request.text,
              std::u16string(param.start) + named + std::u16string(param.rest) + u"\n\n要繼續嗎?");
    // The file dialog opens only for file updates, and before the question.
    EXPECT_EQ(backend_.FileDialogs().size(), param.file != nullptr ? 1u : 0u);
    // Nothing started a write: no DFU start, no boot loader, no sector, no write end.
    EXPECT_TRUE(CommandsOf(controller, kDfuStart05).empty());
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
    EXPECT_TRUE(controller.Log().LargeSets(kSectorReportId).empty());
    EXPECT_TRUE(CommandsOf(controller, kWriteEnd).empty());
    EXPECT_EQ(controller.Flash().bootLoaderArea, before);
    EXPECT_TRUE(controller.Flash().otherSectors.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, Question, ::testing::ValuesIn(kQuestions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The debug update -------------------------------------------------------------------------

TEST_F(ImageUpdateTest, DebugUpdateShowsEveryStepAndAStatusDumpPerSector) {
    VirtualController& controller = AddController();
    ClickAndRun(0x3301, ids::kDebugUpdateButton);

    const auto boxes = Boxes();
    // Expected boxes are the question, "AP Mode", one status per sector, then the finish box. The
    // last text is streamed so a count mismatch shows where the run stopped.
    ASSERT_EQ(boxes.size(), 1u + 1u + kSectorCount + 1u)
        << platform::ToUtf8(boxes.back().request.text);
    EXPECT_EQ(boxes[1].request.text, u"AP Mode");
    for (int k = 0; k < kSectorCount; ++k) {
        // Sector k's box sits at index 2 + k, after the question and "AP Mode". For sector 3 the
        // text is "0, b0, a, 3, " followed by the checksum in lower hex and four zeros.
        const auto& box = boxes[2 + k];
        EXPECT_EQ(box.request.caption, kCheckResult) << k;
        // The status that names sector k: 0, b0, a, the sector, its checksum, then zeros.
        EXPECT_EQ(box.request.text, u"0, b0, a, " + LowerHex(k) + u", " +
                                        LowerHex(SectorChecksum(k)) + u", 0, 0, 0, 0")
            << k;
    }
    EXPECT_EQ(boxes.back().request.text, kFinished);
    // The debug update rewrites the application image, so this test checks it where the other
    // updates do not.
    EXPECT_TRUE(HoldsImage(controller));
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
}

// ---- Unplugged in the middle ------------------------------------------------------------------

struct UnplugCase {
    const char* name;
    int button;
    bool hexText;
    std::size_t size;
    int sectorsTaken;  // the controller leaves the bus right after taking this many
};

void PrintTo(const UnplugCase& c, std::ostream* os) {
    *os << c.name;
}

// The Debug row has size 0 and queues no file, since it loads none. The other rows queue a file as
// FileImageUpdate does.
const UnplugCase kUnplugs[] = {
    {"Dfu", ids::kDfuUpdateButton, false, 8192, 2},
    {"Debug", ids::kDebugUpdateButton, false, 0, 5},
    {"Srom", ids::kSromUpdateButton, true, 4096, 1},
    {"RfTest", ids::kRfTestUpdateButton, false, 20480, 4},
    {"RfSrom", ids::kRfSromUpdateButton, true, 4096, 1},
};

class UnpluggedInTheMiddle : public ImageUpdateTest,
                             public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UnpluggedInTheMiddle, EndsWithTheSectorErrorAndNeverFinished) {
    const UnplugCase& param = GetParam();
    VirtualController& controller = AddController();
    if (param.size > 0) {
        const Bytes file = Pattern(param.size, 9);
        backend_.QueueFileAnswer(param.hexText ? WriteHexText("image.txt", file)
                                               : WriteBin("image.bin", file));
    }
    // Armed before the click, so the count covers the update's large-report sets from the first.
    controller.UnplugAfter(TransferKind::LargeSet, param.sectorsTaken);

    ClickAndRun(0x3301, param.button);

    const auto texts = TextsAfterQuestion();
    ASSERT_FALSE(texts.empty());
    // The sector last taken is never confirmed.
    EXPECT_EQ(texts.back(), SectorFailure(param.sectorsTaken - 1));
    EXPECT_FALSE(FinishedShown());
    // The last sector taken is still in the log, although it was never confirmed.
    EXPECT_EQ(SectorReports(controller).size(), static_cast<std::size_t>(param.sectorsTaken));
    EXPECT_TRUE(CommandsOf(controller, kRestart).empty());
}

INSTANTIATE_TEST_SUITE_P(Updates, UnpluggedInTheMiddle, ::testing::ValuesIn(kUnplugs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The boot loader's version in the file name -----------------------------------------------

struct VersionCase {
    const char16_t* path;
    std::optional<int> version;
    // The length of the path up to the end of the tag's digits, 0 when no version is found. For
    // example, "/a/boot-v12.bin" gives 11, the length of "/a/boot-v12".
    std::size_t cutAt;
};

TEST(BootLoaderVersionOfFileName, ReadsTheFirstTagOfTheFileNameOnly) {
    // A tag only in a folder gives none, and so does a tag without digits. Digits running to the
    // end of the path give none, and only the first tag counts, so "boot-vx-v2" gives none. A
    // double dash before the tag still works, and "v1.2" stops reading at the dot.
    const VersionCase cases[] = {
        {u"/a/boot-v12.bin", 12, 11},
        {u"boot-v1.bin", 1, 7},
        {u"/a/boot-v300.bin", 44, 12},
        {u"/a/boot-v1.2.bin", 1, 10},
        {u"/x-vendor.d/boot.bin", std::nullopt, 0},
        {u"/x-v3.d/boot.bin", std::nullopt, 0},
        {u"/a/boot-v.bin", std::nullopt, 0},
        {u"/a/boot-v12", std::nullopt, 0},
        {u"/a/boot-vx-v2.bin", std::nullopt, 0},
        {u"/a/boot--v7.bin", 7, 11},
        // 99999999999999999999 = 10^20 - 1, and 10^20 is a multiple of 256: low byte 0xFF.
        {u"/a/boot-v99999999999999999999.bin", 0xFF, 29},
    };
    for (const auto& c : cases) {
        const auto found = imagefiles::BootLoaderVersionOfFileName(c.path);
        const std::u16string_view path(c.path);
        // A mismatch in presence stops the whole loop, so the dereferences below only run when
        // both sides hold a value.
        ASSERT_EQ(found.has_value(), c.version.has_value()) << platform::ToUtf8(path);
        if (!found)
            continue;
        // Only the low byte is compared. 300 gives 44, and the 20-digit case gives 0xFF as its
        // comment works out.
        EXPECT_EQ(found->lowByte, *c.version) << platform::ToUtf8(path);
        EXPECT_EQ(found->cutAt, c.cutAt) << platform::ToUtf8(path);
    }
}

}  // namespace
}  // namespace e2e
