// The engineering mode's pieces that need no controller: the command line, the layout of the
// engineering window, the engineering permission, the confirmation and the lock of the device
// commands while a run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/resources/dialog_102.h"
#include "app/resources/engineering_layout.h"
#include "app/run_gate.h"
#include "app_support/control_ids.h"
#include "app_support/program_mode.h"
#include "app_support/timer_ids.h"
#include "platform/ui/headless/headless_backend.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::ControlKind;
using platform::ui::ControlSpec;
using platform::ui::DialogUnitsToPixelsX;
using platform::ui::DialogUnitsToPixelsY;
using platform::ui::kNoControlId;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;
namespace ids = control_ids;

// ---- command line -----------------------------------------------------------------------------

struct CommandLineCase {
    // The options handed to ParseCommandLine; no case carries a program name, and an empty list
    // stands for a bare start.
    std::vector<std::string_view> arguments;
    CommandLine::Action action;
    bool engineering;
    // The exact refusal text; it stays empty for every action but Refuse, also when a later option
    // is ignored.
    std::string error;
};

// The table pins the precedence. A repeated --engineering is harmless, and --version wins over an
// unknown option that follows it. The engineering flag is still recorded beside ShowVersion. A
// prefix such as "--engineer" and a one-dash long option such as "-platform" are refused, not
// completed, and a bare word is refused as an argument rather than as an option.
TEST(CommandLineTest, OptionsInTheUsualForm) {
    using Action = CommandLine::Action;
    const CommandLineCase cases[] = {
        {{}, Action::Run, false, ""},
        {{"--engineering"}, Action::Run, true, ""},
        {{"--engineering", "--engineering"}, Action::Run, true, ""},
        {{"--help"}, Action::ShowHelp, false, ""},
        {{"-h"}, Action::ShowHelp, false, ""},
        {{"--engineering", "--version"}, Action::ShowVersion, true, ""},
        {{"--version", "--bogus"}, Action::ShowVersion, false, ""},
        {{"--bogus"}, Action::Refuse, false, "unrecognized option '--bogus'"},
        {{"--engineer"}, Action::Refuse, false, "unrecognized option '--engineer'"},
        {{"-platform"}, Action::Refuse, false, "unrecognized option '-platform'"},
        {{"firmware.bin"}, Action::Refuse, false, "unexpected argument 'firmware.bin'"},
    };
    for (const auto& c : cases) {
        // Only the first argument labels a failure, so the three cases that start with
        // "--engineering" share one label.
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : std::string(c.arguments[0]));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.mode.engineering, c.engineering);
        EXPECT_EQ(line.error, c.error);
    }
}

TEST(CommandLineTest, HelpNamesEveryOptionAndVersionTheProgram) {
    const std::string help = HelpText("ostrel");
    // rfind with position 0 can only match at the start, so a result of 0 means the usage line
    // comes first and carries the name passed to HelpText.
    EXPECT_EQ(help.rfind("Usage: ostrel [OPTION]\n", 0), 0u);
    // "-h," checks that the short form is listed with a comma after it, not merely found inside
    // "--help".
    for (const char* option : {"--engineering", "--help", "--version", "-h,"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // The version text starts with the program's name and a space and ends in a newline, so it
    // prints as one finished line.
    EXPECT_EQ(VersionText().rfind("ostrel ", 0), 0u);
    EXPECT_EQ(VersionText().back(), '\n');
}

// ---- the engineering window's layout ----------------------------------------------------------

// The frames and controls of our own that the engineering window adds to template 102's controls.
bool IsOwnFrame(const ControlSpec& control) {
    // A listed id counts as added only when template 102 lacks it; if template 102 ever has one of
    // these ids, that control is treated as carried and checked against the plain template.
    for (int id : {ids::kRunStateText, ids::kStopRunButton, ids::kStatusLineText, ids::kLogView,
                   ids::kSaveLogButton, ids::kMemoryDataLabel, ids::kMemoryDataEdit}) {
        if (control.id == id)
            return platform::ui::FindControl(MainDialogTemplate(), control.id) == nullptr;
    }
    // Frames without an id are told apart by their caption alone, so renaming one of these five
    // group boxes makes it count as a carried control.
    return control.id == kNoControlId && control.kind == ControlKind::GroupBox &&
           (control.text == u"Other updates" || control.text == u"EEPROM" ||
            control.text == u"Macros" || control.text == u"Feature reports" ||
            control.text == u"Log");
}

// A drop-down combo box's height in a template is that of its open list; closed it is one line.
constexpr int kClosedComboHeight = 14;

// Edges in dialog units; right and bottom lie one past the control, so boxes that only touch do
// not overlap.
struct Box {
    int left, top, right, bottom;
};

Box BoxOf(const ControlSpec& control) {
    // A combo box 80 high in the template counts as 14 here, so the space its open list would
    // cover may hold other controls.
    const int height = control.kind == ControlKind::ComboBox ? kClosedComboHeight : control.height;
    return {control.x, control.y, control.x + control.width, control.y + height};
}

// Half-open test: {0,0,10,10} and {10,0,20,10} share an edge, but 10 < 10 fails, so they do not
// overlap.
bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Edges may coincide: a control flush with its frame's edge is still inside it.
bool Inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// Position and size are not compared, so the engineering window may move and resize carried
// controls. Each must still keep its id, kind, text and style and be visible.
TEST(EngineeringLayout, CarriesEveryControlOfTemplate102VisibleAndUnchanged) {
    const auto& plain = MainDialogTemplate();
    const auto& layout = EngineeringDialogTemplate();
    EXPECT_EQ(layout.id, plain.id);
    EXPECT_EQ(layout.caption, kEngineeringCaption);
    EXPECT_EQ(layout.fontName, plain.fontName);
    EXPECT_EQ(layout.fontPoints, plain.fontPoints);

    std::vector<ControlSpec> carried;
    for (const auto& control : layout.controls) {
        EXPECT_TRUE(control.visible) << std::string(control.text.begin(), control.text.end());
        if (!IsOwnFrame(control))
            carried.push_back(control);
    }
    // Stops here, since a count mismatch would make the per-control search below report misleading
    // failures.
    ASSERT_EQ(carried.size(), plain.controls.size());
    for (const auto& original : plain.controls) {
        // At least one match rather than exactly one, so several controls that share one id and
        // text still pass.
        const auto same = std::count_if(carried.begin(), carried.end(), [&](const auto& c) {
            return c.id == original.id && c.kind == original.kind && c.text == original.text &&
                   c.style == original.style;
        });
        EXPECT_GE(same, 1) << original.id;
    }
}

// Both controls stand where template 102 has them, and overlap there already (a label that
// reaches one unit into its edit box).
bool OverlapInTemplate102(const ControlSpec& a, const ControlSpec& b) {
    const auto& plain = MainDialogTemplate();
    const ControlSpec* originalA = platform::ui::FindControl(plain, a.id);
    const ControlSpec* originalB = platform::ui::FindControl(plain, b.id);
    // A control that template 102 lacks or hides has no plain place to keep, so its overlap is
    // never excused.
    if (originalA == nullptr || originalB == nullptr || !originalA->visible || !originalB->visible)
        return false;
    // Both must still stand at their template 102 positions; moving either one removes the
    // exemption.
    const bool samePlaces =
        originalA->x == a.x && originalA->y == a.y && originalB->x == b.x && originalB->y == b.y;
    return samePlaces && Overlap(BoxOf(*originalA), BoxOf(*originalB));
}

// Each control is checked only against the earlier ones, so each pair is seen once. Group boxes
// skip the overlap check and never enter placed, but must still lie inside the window.
TEST(EngineeringLayout, NoControlCoversAnotherAndEachLiesInTheWindow) {
    const auto& layout = EngineeringDialogTemplate();
    const Box window{0, 0, layout.width, layout.height};
    std::vector<std::pair<const ControlSpec*, Box>> placed;
    for (const auto& control : layout.controls) {
        const Box box = BoxOf(control);
        EXPECT_TRUE(Inside(box, window)) << control.id << " at " << control.x << "," << control.y;
        if (control.kind == ControlKind::GroupBox)
            continue;  // frames surround other controls
        for (const auto& [other, otherBox] : placed) {
            if (OverlapInTemplate102(control, *other))
                continue;  // the plain window's own places, kept as they are
            EXPECT_FALSE(Overlap(box, otherBox)) << control.id << " covers " << other->id;
        }
        placed.emplace_back(&control, box);
    }
}

TEST(EngineeringLayout, FitsAScreenOf1366By768) {
    // Base units of the window's font (DejaVu Sans Condensed 8 pt with the CJK fallback), and
    // what the title bar, the frame and a desktop panel take.
    constexpr int kBaseX = 6;
    constexpr int kBaseY = 13;
    constexpr int kFrameWidth = 20;
    constexpr int kTitleAndPanel = 90;
    const auto& layout = EngineeringDialogTemplate();
    // The window's width in pixels plus the frame must fit in 1366, and its height plus title bar
    // and panel in 768; failing either means the window overflows such a screen.
    EXPECT_LE(DialogUnitsToPixelsX(layout.width, kBaseX) + kFrameWidth, 1366);
    EXPECT_LE(DialogUnitsToPixelsY(layout.height, kBaseY) + kTitleAndPanel, 768);
}

TEST(EngineeringLayout, EachGroupFramesItsOwnControls) {
    const auto& layout = EngineeringDialogTemplate();
    auto find = [&](int id) {
        return *std::find_if(layout.controls.begin(), layout.controls.end(),
                             [id](const auto& c) { return c.id == id; });
    };
    // Each frame id maps to the controls it must enclose. BoxOf is used for both, so a member
    // combo box counts only with its closed height.
    const std::map<int, std::vector<int>> groups = {
        {ids::kMemoryGroup,
         {ids::kMemoryAddressLabel, ids::kMemoryAddressEdit, ids::kMemoryReadNextButton,
          ids::kMemoryWriteButton, ids::kMemoryWriteNextButton, ids::kWriteUsbButton,
          ids::kMemoryDataLabel, ids::kMemoryDataEdit}},
        {ids::kSensorGroup,
         {ids::kSensorAddressLabel, ids::kSensorAddressEdit, ids::kSensorDataLabel,
          ids::kSensorDataEdit, ids::kSensorReadButton, ids::kSensorReadNextButton,
          ids::kSensorWriteButton, ids::kSensorWriteNextButton}},
        {ids::kCommandGroup,
         {ids::kCommandList, ids::kMouseCommandButton, ids::kFrameByte1, ids::kFrameByte2,
          ids::kFrameByte3, ids::kFrameByte4, ids::kFrameByte5, ids::kFrameByte6, ids::kFrameByte7,
          ids::kFrameByte8}},
        {ids::kScheduleGroup, {ids::kProgress, ids::kRunStateText, ids::kStopRunButton}},
    };
    for (const auto& [group, members] : groups) {
        const Box frame = BoxOf(find(group));
        for (int member : members) {
            EXPECT_TRUE(Inside(BoxOf(find(member)), frame)) << member << " outside " << group;
        }
    }
}

TEST(EngineeringLayout, ThePlainWindowKeepsItsFifteenVisibleControls) {
    const auto& plain = MainDialogTemplate();
    // The plain template stays as it was, whatever the engineering layout adds: 15 visible
    // controls and its own caption.
    EXPECT_EQ(std::count_if(plain.controls.begin(), plain.controls.end(),
                            [](const auto& c) { return c.visible; }),
              15);
    EXPECT_EQ(plain.caption, u"FW Update V1.1");
}

// ---- permission and confirmation --------------------------------------------------------------

TEST(ProgramModeTest, TheEngineeringModeAllowsEveryFamily) {
    const ProgramMode plain;
    const ProgramMode engineering{.engineering = true};
    // These four chip values need the engineering mode, while 0x2601 below is allowed in the plain
    // mode as well.
    for (uint16_t chip : {0x0100, 0x0201, 0x3300, 0x3301}) {
        EXPECT_FALSE(EngineeringPermission(plain, chip)) << chip;
        EXPECT_TRUE(EngineeringPermission(engineering, chip)) << chip;
    }
    EXPECT_TRUE(EngineeringPermission(plain, 0x2601));
    // The plain mode starts the update by itself; the engineering mode leaves the start to the
    // user.
    EXPECT_TRUE(UpdateStartsItself(plain));
    EXPECT_FALSE(UpdateStartsItself(engineering));
}

// A MessageBoxes that records every request and gives the same fixed answer to each.
class RecordingBoxes : public platform::MessageBoxes {
  public:
    explicit RecordingBoxes(platform::BoxResult answer) : answer_(answer) {}
    platform::BoxResult Show(const platform::BoxRequest& request) override {
        shown.push_back(request);
        return answer_;
    }
    std::vector<platform::BoxRequest> shown;

  private:
    platform::BoxResult answer_;
};

TEST(ProgramModeTest, OnlyTheEngineeringModeAsksBeforeOverwriting) {
    RecordingBoxes yes(platform::BoxResult::Yes);
    // The plain mode returns true without showing anything, whatever the text.
    EXPECT_TRUE(ConfirmOverwrite(ProgramMode{}, yes, u"x"));
    EXPECT_TRUE(yes.shown.empty());

    EXPECT_TRUE(ConfirmOverwrite(ProgramMode{.engineering = true}, yes, u"Clears the flash."));
    ASSERT_EQ(yes.shown.size(), 1u);
    EXPECT_EQ(yes.shown[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(yes.shown[0].caption, u"Frimware Update Message");
    // The given text only has to begin the box text, so the question may add lines after it.
    EXPECT_EQ(yes.shown[0].text.rfind(u"Clears the flash.", 0), 0u);

    RecordingBoxes no(platform::BoxResult::No);
    // A No from the user makes ConfirmOverwrite return false.
    EXPECT_FALSE(ConfirmOverwrite(ProgramMode{.engineering = true}, no, u"Clears the flash."));
}

// ---- the run gate on a bare window ------------------------------------------------------------

class RunGateTest : public ::testing::Test {
  protected:
    // The gate over tables of the test's own: two commands that reach the device, one that also
    // asks first, one of the files only; a timer that paces a run and one that does not.
    void RunWith(
        const ProgramMode& mode,
        const std::function<void(HeadlessWindow&, platform::ui::Dialog&, RunGate&)>& body) {
        using platform::ui::Notification;
        // The dialog and both tables are made anew on each call and outlive DoModal, so the gate
        // built from them stays valid while the body runs.
        platform::ui::Dialog dialog(EngineeringDialogTemplate(), backend_);
        platform::ui::CommandTable commands;
        platform::ui::TimerTable timers;
        // Four commands are marked as reaching the device; kStartUpdateButton also carries the
        // question asked before it. kBinConvertButton gets no mark, which makes it a files-only
        // command.
        commands.Add(
            ids::kFirmwareVersionButton, Notification::Clicked, [] {},
            platform::ui::ReachesDevice());
        commands.Add(
            ids::kBurnButton, Notification::Clicked, [] {}, platform::ui::ReachesDevice());
        commands.Add(
            ids::kQuickEraseButton, Notification::Clicked, [] {}, platform::ui::ReachesDevice());
        commands.Add(
            ids::kStartUpdateButton, Notification::Clicked, [] {},
            platform::ui::ReachesDeviceAsking(
                u"Start Update: 清除所選控制器的 Code Flash, 再寫入本程式所帶的韌體."));
        commands.Add(ids::kBinConvertButton, Notification::Clicked, [] {});
        // kSectorWrite paces a run and has a stop question, and kVerifyStep paces a run with none.
        // kDevicePoll gets no options and so never counts as a run.
        timers.Add(timer_ids::kSectorWrite, [] {},
                   {.run = true, .stopQuestion = [] { return std::u16string(u"half written"); }});
        timers.Add(timer_ids::kVerifyStep, [] {}, {.run = true, .stopQuestion = nullptr});
        timers.Add(timer_ids::kDevicePoll, [] {});
        RunGate gate(dialog, mode, commands, timers);
        // The body runs while the modal window is open; Escape afterwards closes it, so DoModal
        // returns and RunWith can finish.
        backend_.SetUser(EngineeringDialogTemplate().id, [&](HeadlessWindow& window) {
            body(window, dialog, gate);
            window.PressEscape();
        });
        dialog.DoModal();
    }
    HeadlessBackend backend_;
};

TEST_F(RunGateTest, WhileATimerOfARunIsSetTheDeviceCommandsAreRefused) {
    RunWith(ProgramMode{}, [](HeadlessWindow&, platform::ui::Dialog& dialog, RunGate& gate) {
        EXPECT_FALSE(gate.RunActive());
        EXPECT_TRUE(gate.Admits(ids::kFirmwareVersionButton));
        dialog.SetTimer(timer_ids::kDevicePoll, 20ms);  // polling is no run
        EXPECT_FALSE(gate.RunActive());
        // One run timer alone makes a run active, and killing it ends the run at once, with no
        // Update call needed for RunActive or Admits.
        for (int timer : {timer_ids::kSectorWrite, timer_ids::kVerifyStep}) {
            dialog.SetTimer(timer, 1000ms);
            EXPECT_TRUE(gate.RunActive()) << timer;
            EXPECT_FALSE(gate.Admits(ids::kStartUpdateButton)) << timer;
            EXPECT_FALSE(gate.Admits(ids::kFirmwareVersionButton)) << timer;
            // kExit has no entry in the command table, so the gate lets it through even during a
            // run.
            EXPECT_TRUE(gate.Admits(ids::kExit)) << timer;              // no entry
            EXPECT_TRUE(gate.Admits(ids::kBinConvertButton)) << timer;  // files only
            dialog.KillTimer(timer);
            EXPECT_FALSE(gate.RunActive()) << timer;
        }
    });
}

// StopQuestion calls the stop question of the run timer that is set. With no run, or with a run
// timer whose question is nullptr, it returns an empty string.
TEST_F(RunGateTest, TheStopQuestionIsTheOneOfTheRunThatGoesOn) {
    RunWith(ProgramMode{}, [](HeadlessWindow&, platform::ui::Dialog& dialog, RunGate& gate) {
        EXPECT_TRUE(gate.StopQuestion().empty());
        dialog.SetTimer(timer_ids::kVerifyStep, 30ms);  // reads only: nothing half-written
        EXPECT_TRUE(gate.StopQuestion().empty());
        dialog.KillTimer(timer_ids::kVerifyStep);
        dialog.SetTimer(timer_ids::kSectorWrite, 1000ms);
        EXPECT_EQ(gate.StopQuestion(), u"half written");
        dialog.KillTimer(timer_ids::kSectorWrite);
        EXPECT_TRUE(gate.StopQuestion().empty());
    });
}

TEST_F(RunGateTest, TheEngineeringModeLocksTheDeviceCommandsAndGivesBackTheirState) {
    RunWith(ProgramMode{.engineering = true},
            [](HeadlessWindow& window, platform::ui::Dialog& dialog, RunGate& gate) {
                // States chosen before the run, opposite to the ones asked for during the lock, so
                // the test can tell which states come back.
                dialog.EnableItem(ids::kBurnButton, true);
                dialog.EnableItem(ids::kQuickEraseButton, false);
                dialog.SetTimer(timer_ids::kSectorWrite, 1000ms);
                // Update applies the lock: in the engineering mode the four device commands are
                // disabled in the window itself, while kExit and the files-only command stay
                // enabled.
                gate.Update();
                for (int id : {ids::kFirmwareVersionButton, ids::kBurnButton,
                               ids::kQuickEraseButton, ids::kStartUpdateButton}) {
                    EXPECT_FALSE(window.Control(id)->enabled) << id;
                }
                EXPECT_TRUE(window.Control(ids::kExit)->enabled);
                EXPECT_TRUE(window.Control(ids::kBinConvertButton)->enabled);  // files only
                EXPECT_FALSE(gate.Admits(ids::kFirmwareVersionButton));
                // Click returns false on a disabled control, so its handler never runs.
                EXPECT_FALSE(window.Click(ids::kBurnButton));

                // What a step asks for while the lock holds is what the controls get when it ends.
                dialog.EnableItem(ids::kQuickEraseButton, true);
                dialog.EnableItem(ids::kBurnButton, false);
                // IsItemEnabled reports the state asked for, while the window keeps the control
                // disabled until the lock ends.
                EXPECT_TRUE(dialog.IsItemEnabled(ids::kQuickEraseButton));
                EXPECT_FALSE(window.Control(ids::kQuickEraseButton)->enabled);

                dialog.KillTimer(timer_ids::kSectorWrite);
                // Update after the run gives each control the last state asked for: QuickErase
                // enabled and Burn disabled, the reverse of their states before the run.
                gate.Update();
                EXPECT_TRUE(window.Control(ids::kQuickEraseButton)->enabled);
                EXPECT_FALSE(window.Control(ids::kBurnButton)->enabled);
                EXPECT_TRUE(gate.Admits(ids::kFirmwareVersionButton));
            });
}

TEST_F(RunGateTest, StartUpdateAsksFirstInTheEngineeringModeOnly) {
    // Box answers are taken in the order queued. The first Admits of Start Update meets No and is
    // refused; the second meets Yes and is admitted.
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    RunWith(ProgramMode{.engineering = true},
            [](HeadlessWindow&, platform::ui::Dialog&, RunGate& gate) {
                EXPECT_FALSE(gate.Admits(ids::kStartUpdateButton));
                EXPECT_TRUE(gate.Admits(ids::kStartUpdateButton));
                // kMemoryWriteButton is not in this table, so it asks nothing and takes no answer;
                // that is why exactly two boxes are recorded.
                EXPECT_TRUE(gate.Admits(ids::kMemoryWriteButton));  // one byte: no question
            });
    ASSERT_EQ(backend_.Boxes().size(), 2u);
    EXPECT_NE(backend_.Boxes()[0].request.text.find(u"Code Flash"), std::u16string::npos);
    // Empties the recorded boxes, so the plain-mode run can be shown to ask nothing.
    backend_.ClearRecords();
    RunWith(ProgramMode{}, [](HeadlessWindow&, platform::ui::Dialog&, RunGate& gate) {
        EXPECT_TRUE(gate.Admits(ids::kStartUpdateButton));
    });
    EXPECT_TRUE(backend_.Boxes().empty());
}

}  // namespace
