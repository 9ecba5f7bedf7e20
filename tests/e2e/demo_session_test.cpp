// The demo's verdict on an engineering session that a user drives: the demo's own window (the
// program's engineering window with the demo's timers and box hook) on the headless backend, the
// virtual controller plugged in by the demo, all on the virtual clock. The user clicks, chooses
// the files, answers the boxes and closes the window; then the demo says whether it passed, as it
// does when its program ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/text.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/worker.h"
#include "tools/ostrel-demo/demo_window.h"
#include "tools/ostrel-demo/expected_image.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using emulator::TransferKind;
using emulator::VirtualController;
using platform::Millis;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;
namespace ids = control_ids;

constexpr uint16_t kChipId = 0x3301;
constexpr std::size_t kBootLoaderBytes = 0x2000;
constexpr std::size_t kDfuSectors = 4;
// The demo plugs the controller in at 1.5 s; the window has shown it well before 4 s.
constexpr Millis kShown{4000};
constexpr Millis kRunLimit{60000};
constexpr std::string_view kPassed =
    "demo finished: the controller runs its application, whose image passes its check";
constexpr std::string_view kFailed = "demo FAILED: ";

// Bytes that tell every position apart (and are never all 0xFF).
Bytes Pattern(std::size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 8));
    return bytes;
}

class DemoSessionTest : public ::testing::Test {
  protected:
    DemoSessionTest() {
        platform::InstallHidBus(bus_);
        emulator::Config config;
        config.chipId = kChipId;
        config.clock = platform::SharedCurrentClock();  // the window's virtual clock
        controller_ = std::make_unique<VirtualController>(std::move(config));
        demo::DemoOptions options;
        options.engineering = true;  // and no --auto: the user drives the window
        window_ = std::make_unique<demo::DemoWindow>(backend_, *bus_, *controller_, options);
        backend_.SetBoxHook(
            [this](const platform::BoxRequest& request) { return window_->OnBox(request); });
        folder_ = std::filesystem::temp_directory_path() /
                  ("ostrel-demo-session-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~DemoSessionTest() override {
        backend_.SetBoxHook({});
        window_.reset();
        controller_->Release();
        platform::WaitForWorkers();
        controller_.reset();
        platform::InstallHidBus(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The user's session: the window shows the controller, the user does `session`, then
    // closes the window with "Exit". What the demo says afterwards.
    demo::DemoOutcome Session(const std::function<void(HeadlessWindow&)>& session) {
        backend_.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
            window.RunFor(kShown);
            session(window);
            if (window.IsRunning())
                window.Click(ids::kExit);
        });
        window_->DoModal();
        return window_->Conclude();
    }

    std::u16string WriteFile(const std::string& name, const Bytes& bytes) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.u16string();
    }

    // "更新DFU" with `file`: the question answered Yes (the first button), the file chosen.
    void ClickDfu(HeadlessWindow& window, const Bytes& file) {
        backend_.QueueFileAnswer(WriteFile("boot-" + std::to_string(dfuRuns_++) + ".bin", file));
        ASSERT_TRUE(window.Click(ids::kDfuUpdateButton));
    }

    // A burn of the demo's image, stopped with "停止" two seconds in, until the program says where
    // it stopped.
    void BurnAndStop(HeadlessWindow& window) {
        backend_.QueueFileAnswer(WriteFile("image.Dat", demo::EepromDemoFile()));
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        window.RunFor(2s);
        ASSERT_TRUE(window.Click(ids::kStopRunButton));
        RunUntilBox(window, u"燒錄已停止於位址 ");
    }

    // Lets the run go on until the program showed a box with this beginning.
    void RunUntilBox(HeadlessWindow& window, std::u16string_view beginning) {
        ASSERT_TRUE(window.RunUntil(
            [&] {
                for (const auto& box : backend_.Boxes())
                    if (box.request.text.starts_with(beginning))
                        return true;
                return false;
            },
            kRunLimit))
            << "no box \"" << platform::ToUtf8(beginning) << "\"";
    }

    std::size_t DfuSectorsTaken() const {
        std::size_t count = 0;
        for (const auto& record : controller_->Log().Of(TransferKind::LargeSet))
            count += record.ok && record.mode == emulator::Mode::Application;
        return count;
    }

    HeadlessBackend backend_;
    std::shared_ptr<platform::SimBus> bus_ = std::make_shared<platform::SimBus>();
    std::unique_ptr<VirtualController> controller_;
    std::unique_ptr<demo::DemoWindow> window_;
    std::filesystem::path folder_;
    int dfuRuns_ = 0;
};

::testing::AssertionResult Passed(const demo::DemoOutcome& outcome) {
    if (outcome.passed && outcome.line == kPassed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the demo said: " << outcome.line;
}

// The demo failed, and its line gives the reason, which holds `reason`.
::testing::AssertionResult FailedFor(const demo::DemoOutcome& outcome, std::string_view reason) {
    if (!outcome.passed && outcome.line.starts_with(kFailed) &&
        outcome.line.find(reason) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (outcome.passed ? "passed" : "failed") << ": the demo said: " << outcome.line
           << "; expected a failure for \"" << reason << "\"";
}

// ---- A successful "更新DFU" ---------------------------------------------------------------------

TEST_F(DemoSessionTest, ASuccessfulDfuUpdateThenClosePasses) {
    const Bytes file = Pattern(kBootLoaderBytes, 0x21);
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        ClickDfu(window, file);
        RunUntilBox(window, u"Finished!");
        window.RunFor(3s);  // the controller restarts and comes back
    });

    EXPECT_TRUE(Passed(outcome));
    EXPECT_EQ(controller_->Flash().bootLoaderArea, file);
    EXPECT_EQ(DfuSectorsTaken(), kDfuSectors);
}

// A failed update done again, successfully, before the window closes leaves the controller right.
TEST_F(DemoSessionTest, AFailedDfuUpdateDoneAgainPasses) {
    const Bytes file = Pattern(kBootLoaderBytes, 0x35);
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        controller_->FailNext(TransferKind::LargeSet, 1);
        ClickDfu(window, file);
        RunUntilBox(window, u"無法寫入 Sector No:");
        window.RunFor(3s);
        ClickDfu(window, file);
        RunUntilBox(window, u"Finished!");
        window.RunFor(3s);
    });

    EXPECT_TRUE(Passed(outcome));
    EXPECT_EQ(controller_->Flash().bootLoaderArea, file);
}

// ---- Boxes of the user's input: nothing written, no failure -----------------------------------

struct InputErrorCase {
    const char* name;
    int edit;
    std::u16string text;
    int button;
    std::u16string box;  // the beginning of the error box the input causes
};

void PrintTo(const InputErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class InputErrorSession : public DemoSessionTest,
                          public ::testing::WithParamInterface<InputErrorCase> {};

TEST_P(InputErrorSession, AnInputErrorBoxThenCloseWithoutAWriteIsNoFailure) {
    const InputErrorCase& param = GetParam();
    const Bytes eepromBefore = controller_->Eeprom();
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(param.edit, param.text));
        ASSERT_TRUE(window.Click(param.button));
        window.RunFor(1s);
    });

    std::vector<std::u16string> errors;
    for (const auto& box : backend_.Boxes())
        if (box.request.icon == platform::BoxIcon::Error)
            errors.push_back(box.request.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(param.box)) << platform::ToUtf8(errors[0]);
    EXPECT_TRUE(Passed(outcome));
    EXPECT_EQ(controller_->Eeprom(), eepromBefore);
}

const InputErrorCase kInputErrors[] = {
    {"UsbVendorIdNotANumber", ids::kVendorIdEdit, u"xyz", ids::kWriteUsbButton,
     u"USB資訊輸入錯誤!"},
    {"MemoryAddressOutOfRange", ids::kMemoryAddressEdit, u"FFFFF", ids::kMemoryWriteButton,
     u"位址錯誤: "},
};

INSTANTIATE_TEST_SUITE_P(Boxes, InputErrorSession, ::testing::ValuesIn(kInputErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A session that left the controller wrong -------------------------------------------------

TEST_F(DemoSessionTest, AFailedDfuSectorFailsWithTheProgramsBox) {
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        controller_->FailNext(TransferKind::LargeSet, 1);
        ClickDfu(window, Pattern(kBootLoaderBytes, 3));
        RunUntilBox(window, u"無法寫入 Sector No:");
        window.RunFor(3s);
    });

    EXPECT_TRUE(FailedFor(outcome, "無法寫入 Sector No:0"));
    // The controller still runs its application: only the program's box tells of the failure.
    EXPECT_TRUE(controller_->Present());
    EXPECT_EQ(controller_->CurrentMode(), emulator::Mode::Application);
}

// The window closed in the middle of the boot loader's sectors (the close question answered
// Yes): the update is left open and the area half-written.
TEST_F(DemoSessionTest, ADfuUpdateEndedByClosingTheWindowFails) {
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        ClickDfu(window, Pattern(kBootLoaderBytes, 9));
        ASSERT_TRUE(window.RunUntil([&] { return DfuSectorsTaken() >= 2; }, kRunLimit));
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        ASSERT_TRUE(window.PressClose());
    });

    EXPECT_LT(DfuSectorsTaken(), kDfuSectors);
    EXPECT_TRUE(FailedFor(outcome, "a boot-loader update was started and not ended"));
}

// "Start Update" ended by closing the window after a few sectors: the boot loader runs.
TEST_F(DemoSessionTest, AnUpdateEndedByClosingTheWindowFails) {
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kStartUpdateButton));
        ASSERT_TRUE(window.RunUntil([&] { return controller_->Log().LargeSets(0x0A).size() >= 3; },
                                    kRunLimit));
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        ASSERT_TRUE(window.PressClose());
    });

    EXPECT_TRUE(FailedFor(outcome, "does not run its application any more"));
}

// A burn of the EEPROM stopped with "停止" between two bytes: the program says where it
// stopped; the EEPROM holds the image only in part.
TEST_F(DemoSessionTest, AStoppedEepromBurnFails) {
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) { BurnAndStop(window); });

    EXPECT_TRUE(FailedFor(outcome, "燒錄已停止於位址 "));
}

// A successful "更新DFU" after it does not make up for the stopped burn: the EEPROM is another
// memory.
TEST_F(DemoSessionTest, AStoppedEepromBurnStaysFailedAfterASuccessfulDfuUpdate) {
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        BurnAndStop(window);
        ClickDfu(window, Pattern(kBootLoaderBytes, 0x44));
        RunUntilBox(window, u"Finished!");
        window.RunFor(3s);
    });

    EXPECT_EQ(DfuSectorsTaken(), kDfuSectors);
    EXPECT_TRUE(FailedFor(outcome, "燒錄已停止於位址 "));
}

// The controller pulled out in the middle of the boot loader's sectors.
TEST_F(DemoSessionTest, AControllerPulledOutFails) {
    const demo::DemoOutcome outcome = Session([&](HeadlessWindow& window) {
        controller_->UnplugAfter(TransferKind::LargeSet, 2);
        ClickDfu(window, Pattern(kBootLoaderBytes, 5));
        RunUntilBox(window, u"無法寫入 Sector No:");
        window.RunFor(3s);
    });

    EXPECT_TRUE(FailedFor(outcome, "not plugged in"));
}

}  // namespace
