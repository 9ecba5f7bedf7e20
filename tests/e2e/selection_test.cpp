// Which table entry the window selects and updates, the firmware-version rules of the selection,
// the "FW Ver." button and the list of supported chips.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "app/device_selection.h"
#include "app/firmware_update.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/program_state.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"
#include "firmware/embedded_firmware.h"
#include "ostrel/hid_client.h"
#include "platform/text.h"
#include "platform/ui/dialog.h"
#include "protocol/chip_models.h"
#include "protocol/ic_tovik.h"

namespace e2e {
namespace {

namespace ids = control_ids;
using emulator::InterfaceRole;
using emulator::InterfaceSpec;
using emulator::Mode;

constexpr int kAllAttempts = 10;  // of a firmware-version query without an answer

InterfaceSpec SpecOf(InterfaceRole role) {
    for (const InterfaceSpec& spec : emulator::DefaultLayout()) {
        if (spec.role == role)
            return spec;
    }
    return {};
}

// ---- Two entries of which only the second answers ---------------------------------------------

class SecondEntry : public UpdaterTest {};

// The first listed interface of the controller is a collection without feature reports: pass 0
// fails after ten attempts, pass 1 takes the command interface, and the update runs on it.
TEST_F(SecondEntry, AControllerWhoseFirstListedInterfaceDoesNotAnswerIsUpdatedThroughTheSecond) {
    emulator::Config config;
    auto layout = emulator::DefaultLayout();
    const auto keyboard = std::find_if(layout.begin(), layout.end(), [](const InterfaceSpec& s) {
        return s.role == InterfaceRole::Plain && s.keyboard;
    });
    ASSERT_NE(keyboard, layout.end());
    std::rotate(layout.begin(), keyboard, keyboard + 1);  // keyboard first, then the command
    ASSERT_EQ(layout[1].role, InterfaceRole::Command);
    config.layout = layout;
    VirtualController& controller = AddController(config);

    int selectedAfterStart = -1;
    Run([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TimerRunning(timer_ids::kBootWait));
        selectedAfterStart = dialog_->SelectedDevice();
        window.RunUntil([&] { return FinishedShown(); }, 30s);
        window.Click(ids::kExit);
    });

    // Pass 0: ten version queries refused by the keyboard collection, 250 ms apart (120 ms
    // after the failed set-feature, 10 ms pacing, 120 ms after the failed attempt).
    constexpr Millis kFailedAttempt{250};
    const auto refused = controller.Log().Of(TransferKind::OtherSet);
    ASSERT_EQ(refused.size(), static_cast<std::size_t>(kAllAttempts));
    for (int i = 0; i < kAllAttempts; ++i) {
        EXPECT_TRUE(StartsWith(refused[i].bytes, kVersionQuery));
        EXPECT_FALSE(refused[i].ok);
        EXPECT_EQ(refused[i].time, i * kFailedAttempt);
    }
    const auto asked = CommandsOf(controller, kVersionQuery);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].time, kAllAttempts * kFailedAttempt);

    // Pass 1 shows entry 1, selects its line and starts the update on it.
    EXPECT_EQ(selectedAfterStart, 1);
    EXPECT_EQ(Control(ids::kDeviceList).selection, 1);
    EXPECT_EQ(Control(ids::kVendorIdEdit).text, u"0x1a2b");
    EXPECT_EQ(Control(ids::kProductEdit).text, u"Ostrel Gaming Mouse");
    EXPECT_TRUE(Control(ids::kFirmwareVersionButton).enabled);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_TRUE(HoldsImage(controller));
}

// Two controllers: the first has only its command interface and never answers, the second is a
// whole controller. Pass 1 shows the second, selects its line, and the update writes it with its
// own ids and chip, whether or not the two controllers share their ids.
struct TwoControllers {
    const char* name;
    bool sameIds;
};

void PrintTo(const TwoControllers& c, std::ostream* os) {
    *os << c.name;
}

const TwoControllers kTwoControllers[] = {
    // Same product: the search finds the second controller's large-report interface.
    {"SameProduct", true},
    // Another product: the update works on the entry that answered, with its own ids, so the
    // second controller is written and not left erased in its boot loader.
    {"OtherProduct", false},
};

class SecondController : public UpdaterTest,
                         public ::testing::WithParamInterface<TwoControllers> {};

TEST_P(SecondController, PassOneShowsTheSecondAndTheUpdateWorksOnIt) {
    const TwoControllers& param = GetParam();
    emulator::Config silentConfig;
    silentConfig.product = u"Silent Mouse";
    silentConfig.layout = {SpecOf(InterfaceRole::Command)};
    silentConfig.instanceId = 0x11111111;
    VirtualController& silent = AddController(silentConfig);
    silent.AnswerNothing(VirtualController::kForever);

    emulator::Config config;
    config.vendorId = param.sameIds ? silentConfig.vendorId : 0x1A2C;
    config.productId = param.sameIds ? silentConfig.productId : 0x0332;
    config.product = u"Second Mouse";
    config.manufacturer = u"Other Maker";
    config.instanceId = 0x22222222;
    VirtualController& second = AddController(config);

    int selectedAfterStart = -1;
    Run([&](HeadlessWindow& window) {
        selectedAfterStart = dialog_->SelectedDevice();
        window.RunFor(30s);
        EXPECT_FALSE(UpdateTimersRunning());
        window.Click(ids::kExit);
    });

    const auto& list = Control(ids::kDeviceList);
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list.items[0], u"[0]: Silent Mouse");
    EXPECT_EQ(list.items[1], u"[1]: Second Mouse");
    EXPECT_EQ(CommandsOf(silent, kVersionQuery).size(), static_cast<std::size_t>(kAllAttempts));
    EXPECT_EQ(CommandsOf(second, kVersionQuery).size(), 1u);

    // Entry 1's identity is shown, and the update ran on entry 1 (its line selected).
    EXPECT_EQ(Control(ids::kVendorIdEdit).text, param.sameIds ? u"0x1a2b" : u"0x1a2c");
    EXPECT_EQ(Control(ids::kProductIdEdit).text, param.sameIds ? u"0x331" : u"0x332");
    EXPECT_EQ(Control(ids::kProductEdit).text, u"Second Mouse");
    EXPECT_EQ(Control(ids::kManufacturerEdit).text, u"Other Maker");
    EXPECT_EQ(selectedAfterStart, 1);
    EXPECT_EQ(list.selection, 1);

    // Nothing but the version query ever went to the silent controller.
    EXPECT_EQ(silent.Log().Count(TransferKind::AnySet), static_cast<std::size_t>(kAllAttempts));
    EXPECT_EQ(CommandsOf(second, kBootRequest).size(), 1u);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_TRUE(HoldsImage(second));
    EXPECT_EQ(second.CurrentMode(), Mode::Application);
}

INSTANTIATE_TEST_SUITE_P(Entries, SecondController, ::testing::ValuesIn(kTwoControllers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A version of 128 or more counts as no answer ---------------------------------------------

class VersionOutOfRange : public UpdaterTest, public ::testing::WithParamInterface<int> {};

TEST_P(VersionOutOfRange, TheControllerIsNotUpdated) {
    emulator::Config config;
    config.firmwareVersion = static_cast<uint8_t>(GetParam());
    VirtualController& controller = AddController(config);

    Run([&](HeadlessWindow& window) {
        window.RunFor(30s);
        EXPECT_FALSE(window.TimerRunning(timer_ids::kDevicePoll));
        EXPECT_FALSE(UpdateTimersRunning());
        window.Click(ids::kExit);
    });

    // Asked once: the answer ends the query at once, without further attempts.
    EXPECT_EQ(CommandsOf(controller, kVersionQuery).size(), 1u);
    EXPECT_TRUE(CommandsOf(controller, kBootRequest).empty());
    EXPECT_TRUE(CommandsOf(controller, kBootModeQuery).empty());
    EXPECT_EQ(controller.Log().Count(TransferKind::LargeSet), 0u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(controller.Flash().erases, 0);
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);

    // The identity stays empty and the version button disabled.
    for (int id :
         {ids::kVendorIdEdit, ids::kProductIdEdit, ids::kProductEdit, ids::kManufacturerEdit}) {
        EXPECT_EQ(Control(id).text, u"") << id;
        EXPECT_FALSE(Control(id).enabled) << id;
    }
    EXPECT_FALSE(Control(ids::kFirmwareVersionButton).enabled);
    EXPECT_EQ(Control(ids::kProgress).progress.position, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionOutOfRange, ::testing::Values(128, 200, 255));

// ---- The DFU rule of families 0x22 and 0x23 ---------------------------------------------------

// The refresh lists only 0x3300 and 0x3301, so the selection step is run here on a device table
// that lists the one chip under test, with a window of template 102 that is not running.
struct DfuRule {
    uint16_t chipId;
    uint8_t version;
    bool dfuEnabled;
};

void PrintTo(const DfuRule& rule, std::ostream* os) {
    *os << "chip 0x" << std::hex << rule.chipId << std::dec << ", version " << int(rule.version);
}

const DfuRule kDfuRules[] = {
    {0x2201, 31, false}, {0x2201, 32, true},  {0x2301, 31, false}, {0x2301, 32, true},
    {0x2601, 31, true},  {0x3301, 31, false}, {0x3301, 32, false},  // 0x33: no engineering
};

class DfuAtSelection : public ::testing::TestWithParam<DfuRule> {
  protected:
    DfuAtSelection() { platform::InstallHidBus(bus_); }
    ~DfuAtSelection() override { platform::InstallHidBus(nullptr); }

    HeadlessBackend backend_;
    std::shared_ptr<platform::SimBus> bus_ = std::make_shared<platform::SimBus>();
};

TEST_P(DfuAtSelection, VersionBelow32DisablesTheDfuUpdateElseItFollowsThePermission) {
    const DfuRule& rule = GetParam();
    emulator::Config config;
    config.chipId = rule.chipId;
    config.firmwareVersion = rule.version;
    config.clock = platform::SharedCurrentClock();
    VirtualController controller(config);
    bus_->Attach(controller.Device());

    platform::ui::Dialog window(MainDialogTemplate(), backend_);
    CHidClient table;
    protocol::CIcTovik tovik;
    ProgramState program;
    int selected = -1;
    const ProgramMode mode;
    eeprom::EepromBytes bytes(tovik);
    MainWindowContext context{window, table, tovik, bytes, program, selected, mode};
    FirmwareUpdate update(context, firmware::EmbeddedFirmware());
    DeviceSelection selection(context, update);
    const uint16_t versions[] = {rule.chipId};
    ASSERT_EQ(table.CreateDeviceTable(versions, 1, true), 1);
    ASSERT_GE(table.GetRecognizedDevices(), 1);
    window.EnableItem(ids::kDfuUpdateButton, !rule.dfuEnabled);  // the opposite of the outcome

    selection.OnDeviceSelected();

    EXPECT_EQ(window.IsItemEnabled(ids::kDfuUpdateButton), rule.dfuEnabled);
    // Entry 0 answered and is shown.
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(window.GetItemText(ids::kChipVersionText),
              u"Version: " + platform::HexText(rule.chipId));
    EXPECT_TRUE(window.IsItemEnabled(ids::kFirmwareVersionButton));
    EXPECT_EQ(CommandsOf(controller, kVersionQuery).size(), 1u);
    // The update of the entry that answered began at once, on that entry's chip model, although
    // the list has no line (it was never refreshed): the update is given its entry.
    EXPECT_EQ(program.UpdateImageSize, protocol::ImageAreaSize(rule.chipId));
    EXPECT_TRUE(backend_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Chips, DfuAtSelection, ::testing::ValuesIn(kDfuRules),
                         [](const auto& info) {
                             return "Chip" + std::to_string(info.param.chipId) + "Version" +
                                    std::to_string(info.param.version);
                         });

// ---- "FW Ver." --------------------------------------------------------------------------------

struct VersionButtonCase {
    const char* name;
    std::function<void(VirtualController&)> before;  // applied after the update, before the click
    std::u16string shown;                            // in 1017; empty: "讀取錯誤!" instead
};

void PrintTo(const VersionButtonCase& c, std::ostream* os) {
    *os << c.name;
}

const VersionButtonCase kVersionButtonCases[] = {
    {"Answers21", [](VirtualController&) {}, u"21"},
    {"Answers200", [](VirtualController& c) { c.SetFirmwareVersion(200); }, u"200"},
    // A version of 0 cannot be told from no answer.
    {"AnswersZero", [](VirtualController& c) { c.SetFirmwareVersion(0); }, u""},
    {"AnswersNothing", [](VirtualController& c) { c.AnswerNothing(VirtualController::kForever); },
     u""},
    {"Unplugged", [](VirtualController& c) { c.Unplug(); }, u""},
};

class VersionButton : public UpdaterTest,
                      public ::testing::WithParamInterface<VersionButtonCase> {};

TEST_P(VersionButton, ShowsTheVersionInDecimalOrReportsAReadError) {
    const VersionButtonCase& param = GetParam();
    VirtualController& controller = AddController();

    Run([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.RunUntil([&] { return FinishedShown(); }, 30s));
        window.RunFor(kStepPeriod);  // back from the restart
        backend_.ClearRecords();
        param.before(controller);
        EXPECT_TRUE(window.Click(ids::kFirmwareVersionButton));
        window.Click(ids::kExit);
    });

    EXPECT_EQ(Control(ids::kFirmwareVersionEdit).text, param.shown);
    const auto boxes = Boxes();
    if (!param.shown.empty()) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, kReadError);
    EXPECT_EQ(boxes[0].request.caption, kCaption);
    EXPECT_EQ(boxes[0].request.icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::Ok);
}

INSTANTIATE_TEST_SUITE_P(Answers, VersionButton, ::testing::ValuesIn(kVersionButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The supported chips ----------------------------------------------------------------------

TEST_F(UpdaterTest, TheSupportedChipListShowsBothChipsInAPlainBox) {
    Run([&](HeadlessWindow& window) {
        EXPECT_FALSE(window.Click(ids::kSupportedChipsButton));  // hidden: the user cannot
        window.DeliverCommand(ids::kSupportedChipsButton, platform::ui::Notification::Clicked);
        window.Click(ids::kExit);
    });
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text,
              u"=================[ 支援IC ]==================\n"
              u"  ZQ33,   ZQ33V01\n"
              u"========================================\n");
    EXPECT_EQ(boxes[0].request.caption, u"OSTREL V3");
    EXPECT_EQ(boxes[0].request.icon, platform::BoxIcon::None);
    EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::Ok);
}

}  // namespace
}  // namespace e2e
