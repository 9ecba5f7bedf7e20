// The command console (list 1033, "滑鼠命令", the frame-byte boxes, the system-parameter reset on
// timer 4100) and the sensor registers through the engineering window against the virtual
// controller, on the virtual clock.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "eeprom_fixture.h"

namespace e2e {
namespace {

using platform::BoxButtons;
using platform::BoxResult;

// The box text after a command went out, as the success cases of the table expect.
constexpr std::u16string_view kDone = u"命令執行OK!";
// The box text after a command set kept failing (FailedSendAndOldChipAreTold).
constexpr std::u16string_view kFailed = u"命令無法執行!";
// The box text when the chip model does not support the chosen query. It is shown without any
// transfer.
constexpr std::u16string_view kUnsupported = u"不支援此命令!";
// The period of the reset timer between the preparation command and the first parameter row.
constexpr Millis kPrepareWait{3000};
// The wait after the answer that confirmed one reset row before the next row goes out.
constexpr Millis kRowPeriod{30};

// Index i holds the id of the box for frame byte i + 1, so loops over 0 to 4 read the boxes in
// frame order.
const int kBoxes[5] = {ids::kFrameByte1, ids::kFrameByte2, ids::kFrameByte3, ids::kFrameByte4,
                       ids::kFrameByte5};

// Formats as lowercase "0x%x" without padding: 0x5A gives "0x5a" and 0 gives "0x0". The output is
// ASCII only, so each char widens to one char16_t.
std::u16string HexText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return std::u16string(text, text + std::strlen(text));
}

// The command sets the controller took after `from` (an index into its log).
std::vector<emulator::TransferRecord> SetsSince(const VirtualController& controller,
                                                std::size_t from) {
    std::vector<emulator::TransferRecord> sets;
    // The log is filtered to command sets first, so `from` must be a count of earlier command
    // sets, not of all transfers.
    const auto log = controller.Log().Of(TransferKind::CommandSet);
    for (std::size_t i = from; i < log.size(); ++i) sets.push_back(log[i]);
    return sets;
}

// The parameter tables as the controller must receive them, from 0x80 on.
const Bytes kTableA = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x02, 0x00, 0x00, 0xFF, 0xFF,
                       0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00,
                       0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x3F, 0xFF};
// The rows the reset writes for chip model 0x2200 (kTableA serves 0x3300). Entry i goes to EEPROM
// address 0x80 + i, so these 40 entries cover 0x80 to 0xA7, and kTableA's 46 cover 0x80 to 0xAD.
const Bytes kTableB = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0xFF, 0x03, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00,
                       0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x3F, 0xFF};

// Console fixture on top of the EEPROM window fixture. It adds a controller configuration with a
// chosen chip id and a filter for the confirmations the window asked.
class CommandConsoleTest : public EepromWindowTest {
  protected:
    using RecordedBox = platform::ui::headless::RecordedBox;

    // The chip id defaults to 0x3301. The reset cases still pick their table through the dialog's
    // own chip model (SetChipModel), not through this id.
    static emulator::Config ConsoleConfig(uint16_t chip = 0x3301) {
        emulator::Config config = DefaultConfig();
        config.chipId = chip;
        return config;
    }
    // The confirmations the engineering window asked.
    std::vector<RecordedBox> Questions() const {
        // Every box with Yes and No buttons counts as a question, whatever its text, so callers
        // check the texts themselves.
        std::vector<RecordedBox> questions;
        for (const auto& box : backend_.Boxes()) {
            if (box.request.buttons == BoxButtons::YesNo)
                questions.push_back(box);
        }
        return questions;
    }
};

// ---- The command list -------------------------------------------------------------------------

TEST_F(CommandConsoleTest, TheListHoldsTheTwentyFiveCommandsWithTheFirstSelected) {
    AddController();
    Session([&](HeadlessWindow&) {
        const auto& list = Control(ids::kCommandList);
        // All 25 entries must be present. Entries 0, 16 and 24 are checked by text to pin the
        // order the indices below rely on.
        ASSERT_EQ(list.items.size(), 25u);
        EXPECT_EQ(list.items[0], u"啟用變更後的新EEPROM內容");
        EXPECT_EQ(list.items[16], u"重設系統參數值");
        EXPECT_EQ(list.items[24], u"顯示觀測點資料");
        EXPECT_EQ(list.selection, 0);
        EXPECT_TRUE(list.enabled) << "the selection enables the console";
        // Both numbers read 255 until a script or configuration row is executed
        // (ScriptAndConfigurationNumbersTakeTheFixedSlotByte).
        EXPECT_EQ(dialog_->CommandConsole().ScriptNumber(), 255);
        EXPECT_EQ(dialog_->CommandConsole().ConfigNumber(), 255);
    });
}

// One row of the command table: the list index, the bytes the row fixes, the box it focuses, the
// six bytes expected on the wire, and the texts of every box shown after execution, in order.
struct CommandCase {
    int index;
    Bytes fixed;  // b1 .. bn
    int focus;    // the box focused after the selection (the first byte sent as typed); 0: stays
    Bytes sent;   // bytes 0 to 5 the controller receives; empty: nothing is sent
    std::vector<std::u16string> messages;
};

class CommandCases : public CommandConsoleTest,
                     public ::testing::WithParamInterface<CommandCase> {};

// Every command of the table with box 3 = "0x22", box 4 = "0xff" and box 5 = "zz" (no number: 0).
// (A number one byte cannot carry is refused: FrameBytesThatDoNotFit.)
TEST_P(CommandCases, SelectionShowsTheBytesAndExecutionSendsThem) {
    const CommandCase& c = GetParam();
    VirtualController& controller = AddController();
    std::size_t before = 0;
    Session([&](HeadlessWindow& window) {
        // The focus is parked on the address edit first, so a row that does not move the focus can
        // be told from one that does.
        dialog_->FocusItem(ids::kMemoryAddressEdit);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, c.index));
        for (std::size_t i = 0; i < 5; ++i) {
            // Boxes past the row's fixed bytes must show 0x0 after the selection, so no earlier
            // typed value survives a new selection.
            const unsigned value = i < c.fixed.size() ? c.fixed[i] : 0;
            EXPECT_EQ(Control(kBoxes[i]).text, HexText(value)) << "box of byte " << i + 1;
            EXPECT_TRUE(Control(kBoxes[i]).enabled);
        }
        // Choosing a command resets the FeatureOut id list to its first entry and disables the
        // report text.
        EXPECT_EQ(Control(ids::kFeatureOutIdList).selection, 0);
        EXPECT_FALSE(Control(ids::kReportText).enabled);
        EXPECT_EQ(window.FocusedControl(), c.focus ? c.focus : ids::kMemoryAddressEdit);
        if (c.focus) {
            EXPECT_EQ(Control(c.focus).selectionStart, 0);
            // Characters 0 to 4, as far as the box's text goes.
            const auto& box = Control(c.focus);
            // The selection covers at most the first four characters, which is the whole of a
            // two-digit hex text such as "0x00".
            EXPECT_EQ(box.selectionEnd,
                      static_cast<int>(std::min<std::size_t>(4, box.text.size())));
        }
        ASSERT_TRUE(window.TypeText(ids::kFrameByte1, u"0x99"));  // never read
        ASSERT_TRUE(window.TypeText(ids::kFrameByte3, u"0x22"));
        ASSERT_TRUE(window.TypeText(ids::kFrameByte4, u"0xff"));
        ASSERT_TRUE(window.TypeText(ids::kFrameByte5, u"zz"));
        // Earlier records are cleared here so the messages compared at the end belong to the
        // execution alone.
        backend_.ClearRecords();
        // Counted among command sets only, matching the filter in SetsSince.
        before = controller.Log().Of(TransferKind::CommandSet).size();
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
    });
    const auto sets = SetsSince(controller, before);
    // Rows with nothing to send are queries. Any set they cause must carry 0x08 in byte 2, their
    // own query code; no frame built from the boxes is expected.
    if (c.sent.empty()) {
        for (const auto& set : sets) EXPECT_EQ(set.bytes[2], 0x08) << Hex(set.bytes);
    } else {
        // An execution must send exactly one set, starting with byte 0 and the five frame bytes.
        ASSERT_EQ(sets.size(), 1u) << Describe(sets);
        EXPECT_TRUE(StartsWith(sets[0].bytes, c.sent)) << Hex(sets[0].bytes);
    }
    EXPECT_EQ(Messages(), c.messages);
}

// Byte 0 is 0, then each frame byte is the row's fixed byte where it has one and otherwise the
// value typed in the test: box 3 0x22, box 4 0xFF, and box 5 "zz", which counts as 0. For example,
// row 3 fixes C4 03 00 and gives 00 C4 03 00 FF 00. Boxes 1 and 2 are fixed by every row, so the
// 0x99 typed into box 1 never shows.
CommandCase Sent(int index, Bytes fixed, int focus,
                 std::vector<std::u16string> messages = {std::u16string(kDone)}) {
    Bytes sent = {0x00};
    const Bytes boxes = {0x00, 0x00, 0x22, 0xFF, 0x00};
    for (std::size_t i = 0; i < 5; ++i) sent.push_back(i < fixed.size() ? fixed[i] : boxes[i]);
    return {index, std::move(fixed), focus, sent, std::move(messages)};
}

// Row 16 is absent here: the parameter reset has its own tests. Rows 12 and 13 show the version
// they read and send nothing. Rows 22 and 23 show a plain "0" box before the success text. Row 24
// shows the answer bytes "1a, 0, ff, 3".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandCases,
    ::testing::Values(
        Sent(0, {0xC4, 0x00}, 0), Sent(1, {0xC4, 0x01}, 0), Sent(2, {0xC4, 0x02}, 0),
        Sent(3, {0xC4, 0x03, 0x00}, ids::kFrameByte4),
        Sent(4, {0xC4, 0x03, 0x01}, ids::kFrameByte4),
        Sent(5, {0xC4, 0x03, 0x02}, ids::kFrameByte4),
        Sent(6, {0xC4, 0x03, 0x03, 0x00}, ids::kFrameByte5),
        Sent(7, {0xC4, 0x03, 0x03, 0x01}, ids::kFrameByte5),
        Sent(8, {0xC4, 0x03, 0x03, 0x02}, ids::kFrameByte5),
        Sent(9, {0xC4, 0x03, 0x03, 0x03}, ids::kFrameByte5),
        Sent(10, {0xC4, 0x07}, ids::kFrameByte3), Sent(11, {0xC4, 0x05}, 0),
        CommandCase{12, {0xC4, 0x08, 0x00}, 0, {}, {u"軔體版本: v1.21"}},
        CommandCase{13, {0xC4, 0x08, 0x01}, 0, {}, {u"感測器SRAM版本: 7"}},
        Sent(14, {0xC4, 0x06, 0x01}, 0), Sent(15, {0xC4, 0x06, 0x00}, 0),
        Sent(17, {0xC4, 0x0A, 0x00}, ids::kFrameByte4),
        Sent(18, {0xC4, 0x0A, 0xA0}, ids::kFrameByte4),
        Sent(19, {0xC4, 0x0A, 0xB0}, ids::kFrameByte4),
        Sent(20, {0xC4, 0x0B, 0x00, 0x00}, ids::kFrameByte5),
        Sent(21, {0xC4, 0x0B, 0x00, 0x01}, ids::kFrameByte5),
        Sent(22, {0xC4, 0x0C, 0x00, 0x00}, ids::kFrameByte5, {u"0", std::u16string(kDone)}),
        Sent(23, {0xC4, 0x0C, 0x00, 0x01}, ids::kFrameByte5, {u"0", std::u16string(kDone)}),
        Sent(24, {0xC4, 0x0D}, 0, {u"1a, 0, ff, 3"})));

// A row that moves the focus moves it to a box whose byte goes out as typed: a value typed into
// the focused box reaches the controller (the row's own bytes come from the row, not their boxes).
class FocusedBox : public CommandConsoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusedBox, WhatIsTypedIntoItIsSent) {
    // No row of the table fixes 0x5A in bytes 1 to 5, so finding it in the frame can only come
    // from the typed box.
    constexpr uint8_t kTyped = 0x5A;
    VirtualController& controller = AddController();
    std::size_t before = 0;
    Session([&](HeadlessWindow& window) {
        dialog_->FocusItem(ids::kMemoryAddressEdit);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, GetParam()));
        const int focused = window.FocusedControl();
        // Every row in this suite moves the focus off the parked address edit. A row that did not
        // would fail here, before anything is typed.
        ASSERT_NE(focused, ids::kMemoryAddressEdit);
        ASSERT_TRUE(window.TypeText(focused, HexText(kTyped)));
        before = controller.Log().Of(TransferKind::CommandSet).size();
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
    });
    const auto sets = SetsSince(controller, before);
    ASSERT_EQ(sets.size(), 1u) << Describe(sets);
    const Bytes& sent = sets[0].bytes;
    ASSERT_GE(sent.size(), 6u);
    // Only the presence of 0x5A among bytes 1 to 5 is checked, not its position, because the
    // focused box differs from row to row.
    EXPECT_NE(std::find(sent.begin() + 1, sent.begin() + 6, kTyped), sent.begin() + 6) << Hex(sent);
}

// The LED rows, the profile switch, the resets, the script and configuration rows.
INSTANTIATE_TEST_SUITE_P(Rows, FocusedBox,
                         ::testing::Values(3, 4, 5, 6, 7, 8, 9, 10, 17, 18, 19, 20, 21, 22, 23));

TEST_F(CommandConsoleTest, ScriptAndConfigurationNumbersTakeTheFixedSlotByte) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 21));  // 設定寫入劇本
        ASSERT_TRUE(window.TypeText(ids::kFrameByte3, u"3"));        // fixed byte: not read
        // 0x44 goes out as byte 5 of the script frame, C4 0B 00 01 44.
        ASSERT_TRUE(window.TypeText(ids::kFrameByte5, u"0x44"));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        // After row 21 the script number is 0, the row's fixed slot byte, and the configuration
        // number is still 255.
        EXPECT_EQ(dialog_->CommandConsole().ScriptNumber(), 0);
        EXPECT_EQ(dialog_->CommandConsole().ConfigNumber(), 255);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 23));  // 設定寫入組態
        // Box 3 is fixed again and not read. The new selection also reset box 5 to 0x0, which is
        // why the configuration frame below ends in 00 rather than 0x44.
        ASSERT_TRUE(window.TypeText(ids::kFrameByte3, u"0x0c"));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
    });
    EXPECT_EQ(dialog_->CommandConsole().ScriptNumber(), 0);
    EXPECT_EQ(dialog_->CommandConsole().ConfigNumber(), 0);
    // Each exact frame must appear once, so neither row sent twice and neither picked up a stale
    // box.
    EXPECT_EQ(CommandsOf(controller, {0x00, 0xC4, 0x0B, 0x00, 0x01, 0x44}).size(), 1u);
    EXPECT_EQ(CommandsOf(controller, {0x00, 0xC4, 0x0C, 0x00, 0x01, 0x00}).size(), 1u);
    // The virtual controller must have taken slot 0 for writing, for both the script and the
    // configuration.
    EXPECT_EQ(controller.Console().scriptSlot, 0);
    EXPECT_TRUE(controller.Console().scriptForWriting);
    EXPECT_EQ(controller.Console().configSlot, 0);
    EXPECT_TRUE(controller.Console().configForWriting);
    // The configuration number shows in a plain box before the command goes out.
    const auto boxes = Boxes();
    // The plain box is found by its text "0". It has the "Ostrel" caption and no icon, unlike a
    // question.
    const auto plain = std::find_if(boxes.begin(), boxes.end(),
                                    [](const auto& box) { return box.request.text == u"0"; });
    ASSERT_NE(plain, boxes.end());
    EXPECT_EQ(plain->request.caption, u"Ostrel");
    EXPECT_EQ(plain->request.icon, platform::BoxIcon::None);
    // In order: success of the script row, the plain configuration number, then success of the
    // configuration row.
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{std::u16string(kDone), u"0", std::u16string(kDone)}));
}

TEST_F(CommandConsoleTest, ProfileSwitchReachesTheController) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        // Row 10 takes the profile from box 3, the box it focuses, so the typed 0x02 becomes the
        // controller's profile.
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 10));
        ASSERT_TRUE(window.TypeText(ids::kFrameByte3, u"0x02"));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
    });
    EXPECT_EQ(controller.Console().profile, 2);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{std::u16string(kDone)});
}

TEST_F(CommandConsoleTest, ObservationPointOfASilentControllerShowsNothing) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 24));
        // The controller gives no answer to the first command. The second press below meets a
        // failing get instead. Both presses still send C4 0D, hence two frames and no message.
        controller.AnswerNothing(1);
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        // A get that fails shows nothing either.
        controller.FailNext(TransferKind::CommandGet, 1);
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
    });
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(CommandsOf(controller, {0x00, 0xC4, 0x0D}).size(), 2u);
}

// A set that keeps failing is tried ten times and then reported with the failure text. A model
// without version queries refuses rows 12 and 13 with no transfer at all.
TEST_F(CommandConsoleTest, FailedSendAndOldChipAreTold) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 1));
        // kForever keeps every set failing until ClearFaults below, so all ten tries fail.
        controller.FailNext(TransferKind::CommandSet, VirtualController::kForever);
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        controller.ClearFaults();
        // A chip that has no version queries: refused without a transfer.
        dialog_->Tovik().SetChipModel(0x2200);
        const std::size_t before = controller.Log().Count(TransferKind::Any);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 12));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 13));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        // The transfer count must not change at all, sets or gets, across both refused rows.
        EXPECT_EQ(controller.Log().Count(TransferKind::Any), before);
    });
    EXPECT_EQ(CommandsOf(controller, {0x00, 0xC4, 0x01}).size(), 10u) << "ten tries";
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{std::u16string(kFailed), std::u16string(kUnsupported),
                                           std::u16string(kUnsupported)}));
    // The failures must not make the controller enumerate again.
    EXPECT_EQ(controller.ReEnumerations(), 0);
}

// ---- The boot request asks first ------------------------------------------------------------

TEST_F(CommandConsoleTest, EnterUpdateModeWithTheBootRequestAsksFirst) {
    // Box answers are used in the order the boxes appear: OK for the success text of the first
    // press, then No for the first question. The third press's question has no queued answer, and
    // the test expects it to go ahead as Yes.
    VirtualController& controller = AddController();
    backend_.QueueBoxAnswer(BoxResult::Ok);  // 命令執行OK! of the first press
    backend_.QueueBoxAnswer(BoxResult::No);
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 11));
        // After the selection box 3 holds 0x0, which is not the boot request, so the command goes
        // out without asking.
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));  // box 3 0x0: no question
        ASSERT_EQ(Questions().size(), 0u);
        // 0x10 in byte 3 is the boot request, the value that makes the window ask first.
        ASSERT_TRUE(window.TypeText(ids::kFrameByte3, u"0x10"));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));  // answered No
        EXPECT_TRUE(CommandsOf(controller, kBootRequest).empty());
        EXPECT_EQ(controller.Flash().erases, 0);
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));  // answered Yes
        // The virtual clock runs one second so the update started by the Yes answer can erase the
        // flash.
        window.RunFor(Millis(1000));
    });
    const auto questions = Questions();
    ASSERT_EQ(questions.size(), 2u);
    // The first question must name the flash erase. Only its text is checked, not the button
    // layout.
    EXPECT_NE(questions[0].request.text.find(u"清除所選控制器的 Code Flash"), std::u16string::npos);
    EXPECT_EQ(CommandsOf(controller, kBootRequest).size(), 1u);
    EXPECT_EQ(controller.Flash().erases, 1);
}

// ---- Frame bytes that one byte cannot carry ----------------------------------------------------

struct FrameByteRefusal {
    const char* name;
    int list;   // the list whose entry is chosen: the command list or the report list
    int entry;  // its entry; -1: the report list's entry "0x0A"
    int box;    // the frame-byte box typed into
    const char16_t* text;
    int button;  // "滑鼠命令" or "FeatureOut"
    const char16_t* message;
};

// Gives googletest the case's name when it prints a parameter, instead of a byte dump of the
// struct.
void PrintTo(const FrameByteRefusal& c, std::ostream* os) {
    *os << c.name;
}

class FrameBytesThatDoNotFit : public CommandConsoleTest,
                               public ::testing::WithParamInterface<FrameByteRefusal> {};

// Cut to its low byte, the box's number would send another byte than typed ("0x110" in byte 3 of
// "進入軔體更新模式" is the boot request 0x10, slot 0x13d of report 0x0A the SROM sector 61): the
// command is refused with its message, asks nothing and sends nothing.
TEST_P(FrameBytesThatDoNotFit, AreRefusedAndNothingIsSent) {
    const FrameByteRefusal& c = GetParam();
    VirtualController& controller = AddController();
    std::size_t transfersBefore = 0;
    Session([&](HeadlessWindow& window) {
        int entry = c.entry;
        // Entry -1 means the report list's "0x0A". It is looked up at run time so the case does
        // not depend on where that entry sits in the list.
        if (entry < 0) {
            const auto& items = Control(c.list).items;
            entry =
                static_cast<int>(std::find(items.begin(), items.end(), u"0x0A") - items.begin());
            // std::find returns end() when "0x0A" is missing, so the computed index equals the
            // size and the case stops here.
            ASSERT_LT(entry, static_cast<int>(items.size()));
        }
        ASSERT_TRUE(window.ChooseComboItem(c.list, entry));
        ASSERT_TRUE(window.TypeText(c.box, c.text));
        // Only sets are counted, so gets the window makes on its own do not break the comparison.
        transfersBefore = controller.Log().Count(TransferKind::AnySet);
        ASSERT_TRUE(window.Click(c.button));
    });
    EXPECT_EQ(controller.Log().Count(TransferKind::AnySet), transfersBefore)
        << Describe(controller.Log().All());
    EXPECT_EQ(controller.Flash().erases, 0);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(Messages(), std::vector<std::u16string>{c.message});
}

// The command list refuses a byte above 255, given in hex or decimal, or two numbers in one box,
// all with one message. FeatureOut's raw frame names the byte's position and the text as typed. A
// sector slot above 255 on report 0x0A gets the general failure text.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FrameBytesThatDoNotFit,
    ::testing::Values(
        FrameByteRefusal{"BootRequestWithBitsAboveTheByte", ids::kCommandList, 11, ids::kFrameByte3,
                         u"0x110", ids::kMouseCommandButton, u"命令錯誤!"},
        FrameByteRefusal{"CommandByteAbove255", ids::kCommandList, 11, ids::kFrameByte3, u"300",
                         ids::kMouseCommandButton, u"命令錯誤!"},
        FrameByteRefusal{"CommandByteWithTwoNumbers", ids::kCommandList, 11, ids::kFrameByte3,
                         u"0x1 0x10", ids::kMouseCommandButton, u"命令錯誤!"},
        FrameByteRefusal{"RawFrameByteAbove255", ids::kFeatureOutIdList, 0, ids::kFrameByte1,
                         u"0x1de", ids::kFeatureOutButton,
                         u"命令框錯誤! 位元組 1 須為 0 至 0xff: 0x1de"},
        FrameByteRefusal{"RawFrameNegativeByte", ids::kFeatureOutIdList, 0, ids::kFrameByte2, u"-1",
                         ids::kFeatureOutButton, u"命令框錯誤! 位元組 2 須為 0 至 0xff: -1"},
        FrameByteRefusal{"SectorSlotAbove255", ids::kFeatureOutIdList, -1, ids::kFrameByte1,
                         u"0x13d", ids::kFeatureOutButton, u"命令無法執行!"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The system-parameter reset ---------------------------------------------------------------

struct ResetCase {
    // The chip model the dialog is set to, and the table its reset must write from 0x80 on.
    uint16_t chip;
    Bytes table;
};

class ResetCases : public CommandConsoleTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetCases, PreparationThreeSecondsThenOneRowEveryThirtyMilliseconds) {
    const ResetCase& c = GetParam();
    // The controller's own id stays 0x3301, and only the dialog's model changes per case, so the
    // table follows the dialog's model.
    VirtualController& controller = AddController(ConsoleConfig(0x3301));
    // 0x80 to 0xBF are filled with 0x5C so any byte the reset leaves alone stays visible. Both
    // tables are shorter than 64, so the byte after each table is still 0x5C.
    for (uint16_t a = 0x80; a < 0xC0; ++a) controller.SetEepromByte(a, 0x5C);
    Session([&](HeadlessWindow& window) {
        dialog_->Tovik().SetChipModel(c.chip);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 16));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        // The first timer period is the three-second wait after the preparation, checked before
        // any row goes out.
        EXPECT_EQ(window.TimerPeriod(timer_ids::kSystemReset), kPrepareWait);
        // The run holds the other device commands.
        EXPECT_FALSE(window.Click(ids::kSensorReadButton));
    });
    // The preparation frame C4 0A 06 00 00 must go out exactly once before the rows.
    const auto prepare = CommandsOf(controller, {0x00, 0xC4, 0x0A, 0x06, 0x00, 0x00});
    ASSERT_EQ(prepare.size(), 1u);
    const auto rows = CommandsOf(controller, kEepromWrite);
    // One EEPROM write per table entry, so a row repeated or skipped changes the count.
    ASSERT_EQ(rows.size(), c.table.size());
    // Row 0 3 s after the preparation, every later row 30 ms after the answer that confirmed
    // the row before it.
    const auto gets = CommandGets(controller);
    // For example, a preparation at t puts row 0 at t + 3000 ms. If row 0's answer comes at a, row
    // 1 is due at a + 30 ms, and so on down the table.
    Millis due = prepare[0].time + kPrepareWait;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row is 00 DE, the address low byte (0x80 + i), the high byte 0, the table value, then
        // four zeros.
        EXPECT_EQ(rows[i].bytes, (Bytes{0x00, 0xDE, static_cast<uint8_t>(0x80 + i), 0x00,
                                        c.table[i], 0x00, 0x00, 0x00, 0x00}))
            << i;
        EXPECT_EQ(rows[i].time, due) << i;
        // The answer taken as the row's confirmation is the first get at or after the row's send
        // time.
        const auto answer = std::find_if(gets.begin(), gets.end(),
                                         [&](const auto& get) { return get.time >= rows[i].time; });
        ASSERT_NE(answer, gets.end()) << "row " << i << " was not answered";
        due = answer->time + kRowPeriod;
    }
    const Bytes eeprom = controller.Eeprom();
    EXPECT_EQ(Bytes(eeprom.begin() + 0x80, eeprom.begin() + 0x80 + c.table.size()), c.table);
    EXPECT_EQ(eeprom[0x80 + c.table.size()], 0x5C) << "a row past the table";
    EXPECT_EQ(Messages(), std::vector<std::u16string>{std::u16string(kDone)});
    const auto questions = Questions();
    // The reset asks once, and the question names the reset row.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].request.text.find(u"重設系統參數值"), std::u16string::npos);
}

// Each chip model is paired with the table it must receive.
INSTANTIATE_TEST_SUITE_P(Chips, ResetCases,
                         ::testing::Values(ResetCase{0x3300, kTableA}, ResetCase{0x2200, kTableB}));

// A named fault applied to the controller in the middle of a reset or a sensor press.
struct ResetBreak {
    const char* name;
    std::function<void(VirtualController&)> fault;
};

class ResetBreaks : public CommandConsoleTest, public ::testing::WithParamInterface<ResetBreak> {};

// After 11 rows (0x80 to 0x8A) have been written, the fault is applied, so row 12 at 0x8B is the
// first that cannot go out. The reset must stop its timer, keep 11 taken rows, and name 0x8b.
TEST_P(ResetBreaks, ARowThatDoesNotGoOutEndsTheReset) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 16));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        // Ten virtual seconds bound the wait for 3 s of preparation plus eleven rows.
        ASSERT_TRUE(window.RunUntil([&] { return WrittenAddresses(controller).size() == 11; },
                                    Millis(10000)));
        GetParam().fault(controller);
        window.RunFor(Millis(5000));
        EXPECT_FALSE(window.TimerRunning(timer_ids::kSystemReset));
    });
    const auto rows = CommandsOf(controller, kEepromWrite);
    std::size_t taken = 0;
    // Only rows the controller took count, so retries of the failing row at 0x8B add nothing.
    for (const auto& row : rows) taken += row.ok ? 1 : 0;
    EXPECT_EQ(taken, 11u);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"寫入此位址資料錯誤: 0x8b"});
}

// Refused fails every set from then on. Unplugged removes the controller.
INSTANTIATE_TEST_SUITE_P(Faults, ResetBreaks,
                         ::testing::Values(ResetBreak{"Refused",
                                                      [](VirtualController& c) {
                                                          c.FailNext(TransferKind::CommandSet,
                                                                     VirtualController::kForever);
                                                      }},
                                           ResetBreak{"Unplugged",
                                                      [](VirtualController& c) { c.Unplug(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bytes the controller rewrote are written again by the next burn ------------------------

TEST_F(CommandConsoleTest, ResetRowsAreForgottenSoTheNextBurnWritesThemAgain) {
    VirtualController& controller = AddController();
    // 0x85 lies inside the reset rows, while 0x300 is outside them. One file answer is queued for
    // each burn.
    const auto dat = WriteDat("params.Dat", {{0x85, 0x42}, {0x300, 0x17}});
    backend_.QueueFileAnswer(dat);
    backend_.QueueFileAnswer(dat);
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 16));
        ClickAndFinish(window, ids::kMouseCommandButton);
        // Both tables hold 0xFF at 0x85, so the reset row overwrote the burnt 0x42 before the
        // second burn.
        ASSERT_EQ(controller.Eeprom()[0x85], 0xFF);
        ClickAndFinish(window, ids::kBurnButton);
    });
    EXPECT_EQ(controller.Eeprom()[0x85], 0x42);
    // The preparation command may reset parameters of the controller's own choosing: the whole
    // cache is forgotten, so the second burn writes every record again.
    const auto writes = WrittenAddresses(controller);
    // 0x300 was not touched by the reset, yet the second burn writes it again, which shows the
    // whole cache was dropped and not only the reset rows.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x300), 2);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x85), 3) << "burn, reset row, burn";
}

TEST_F(CommandConsoleTest, ResetCommandsForgetTheWholeCacheSoTheNextBurnWritesAgain) {
    emulator::Config config = DefaultConfig();
    // Reset area byte 0x00 sets 0x300 to 0x30F to 0xFF when row 17 sends C4 0A 00.
    config.resetAreas = {{0x00, 0x300, 0x30F, 0xFF}};
    VirtualController& controller = AddController(config);
    const auto dat = WriteDat("config.Dat", {{0x300, 0x17}});
    backend_.QueueFileAnswer(dat);
    backend_.QueueFileAnswer(dat);
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 17));  // 重設組態
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        ASSERT_EQ(controller.Eeprom()[0x300], 0xFF);
        ClickAndFinish(window, ids::kBurnButton);
    });
    // The controller saw exactly one configuration reset, with byte 0x00.
    EXPECT_EQ(controller.Console().resets, Bytes{0x00});
    EXPECT_EQ(controller.Eeprom()[0x300], 0x17);
    // 重設組態 asked before it went out.
    const auto questions = Questions();
    // Three questions in all. The middle one must be the configuration reset's, between the two
    // burns.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_NE(questions[1].request.text.find(u"重設組態"), std::u16string::npos);
}

// ---- Commands that change EEPROM bytes behind the cache ----------------------------------------

// Addresses and values of a small image, burnt twice around the command under test.
std::vector<DatRecord> SmallImage() {
    // 16 records at 0x100 to 0x10F, each value a * 3 cut to a byte: 0x105 * 3 = 0x30F gives 0x0F.
    std::vector<DatRecord> records;
    for (uint16_t a = 0x100; a < 0x110; ++a) records.push_back({a, static_cast<uint8_t>(a * 3)});
    return records;
}

// Addresses in record order. The second burn is compared in this order, so it must write in record
// order.
std::vector<int> AllOf(const std::vector<DatRecord>& records) {
    std::vector<int> addresses;
    for (const auto& r : records) addresses.push_back(r.address);
    return addresses;
}

class BurnTwiceTest : public CommandConsoleTest {
  protected:
    // A burn of SmallImage(), `between`, and the same burn again; the addresses the second burn
    // wrote. The controller resets 0x100 to 0x10F to 0xFF on "重設組態" (C4 0A 00).
    std::vector<int> BurnAround(const std::function<void(HeadlessWindow&)>& between) {
        emulator::Config config = DefaultConfig();
        // The area matches SmallImage exactly, so a configuration reset wipes the whole image.
        config.resetAreas = {{0x00, 0x100, 0x10F, 0xFF}};
        VirtualController& controller = AddController(config);
        const auto dat = WriteDat("image.Dat", SmallImage());
        backend_.QueueFileAnswer(dat);
        backend_.QueueFileAnswer(dat);
        std::size_t before = 0;
        Session([&](HeadlessWindow& window) {
            ClickAndFinish(window, ids::kBurnButton);
            between(window);
            // EEPROM writes before the second burn are counted so only the second burn's writes
            // are returned.
            before = CommandsOf(controller, kEepromWrite).size();
            ClickAndFinish(window, ids::kBurnButton);
        });
        const Bytes eeprom = controller.Eeprom();
        // Whatever happened between the burns, the controller must end up holding the image.
        for (const auto& r : SmallImage()) EXPECT_EQ(eeprom[r.address], r.value) << r.address;
        std::vector<int> second;
        const auto writes = CommandsOf(controller, kEepromWrite);
        for (std::size_t i = before; i < writes.size(); ++i) {
            // Only writes the controller took count. The address is bytes 2 and 3, low byte first.
            if (writes[i].ok)
                second.push_back(writes[i].bytes[2] | (writes[i].bytes[3] << 8));
        }
        return second;
    }
};

// Texts for frame bytes 1 to 5, and the addresses the second burn must write, in record order.
struct RawFrameCase {
    const char* name;
    std::vector<std::u16string> boxes;  // 1045, 1047, 1048, 1052, 1053
    std::vector<int> rewritten;         // what the second burn writes
};

class RawFrames : public BurnTwiceTest, public ::testing::WithParamInterface<RawFrameCase> {};

// A raw frame of "FeatureOut" (report 0x00) between two burns of the same image: the controller
// holds the image afterwards, and the second burn writes what the frame may have changed.
TEST_P(RawFrames, TheNextBurnWritesWhatTheFrameMayHaveChanged) {
    const auto second = BurnAround([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 0));
        for (std::size_t i = 0; i < 5; ++i)
            ASSERT_TRUE(window.TypeText(kBoxes[i], GetParam().boxes[i]));
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    EXPECT_EQ(second, GetParam().rewritten);
}

// A write frame DE 05 01 makes the second burn rewrite only 0x105, and so does 0x81 in its byte 3.
// A read (DF) and an LED command change nothing. A configuration reset and an unknown command D5
// make the whole image rewritten.
INSTANTIATE_TEST_SUITE_P(
    Frames, RawFrames,
    ::testing::Values(
        RawFrameCase{"EepromWrite", {u"0xDE", u"0x05", u"0x01", u"0x77", u"0"}, {0x105}},
        RawFrameCase{"EepromWriteMarked", {u"0xDE", u"0x05", u"0x81", u"0x77", u"0"}, {0x105}},
        RawFrameCase{"EepromRead", {u"0xDF", u"0x05", u"0x01", u"0", u"0"}, {}},
        RawFrameCase{"AllLedsOn", {u"0xC4", u"0x03", u"0x03", u"0x01", u"0"}, {}},
        RawFrameCase{
            "ConfigurationReset", {u"0xC4", u"0x0A", u"0x00", u"0", u"0"}, AllOf(SmallImage())},
        RawFrameCase{
            "UnknownCommand", {u"0xD5", u"0x01", u"0x02", u"0", u"0"}, AllOf(SmallImage())}),
    [](const auto& info) { return std::string(info.param.name); });

// The controller keeps its configuration in EEPROM: after a long report the next burn writes
// every byte again.
TEST_F(BurnTwiceTest, LongReportMakesTheNextBurnWriteEverything) {
    // Entry 2 of the id list is report 0x05, sent with the report text's three bytes.
    const auto second = BurnAround([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 2));  // "0x05"
        ASSERT_TRUE(window.TypeText(ids::kReportText, u"1 2 3"));
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    EXPECT_EQ(second, AllOf(SmallImage()));
}

// ---- Every row of the reset is confirmed ------------------------------------------------------

class UnconfirmedRows : public CommandConsoleTest,
                        public ::testing::WithParamInterface<ResetBreak> {};

// The controller takes the row's command but does not confirm it: the reset stops there and
// names the row's address instead of "命令執行OK!".
TEST_P(UnconfirmedRows, ResetNamesTheRowThatWasNotConfirmed) {
    // The same break point as ResetBreaks, but here the controller takes row 0x8B and does not
    // confirm it.
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 16));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        ASSERT_TRUE(window.RunUntil([&] { return WrittenAddresses(controller).size() == 11; },
                                    Millis(10000)));
        GetParam().fault(controller);
        window.RunFor(Millis(5000));
        EXPECT_FALSE(window.TimerRunning(timer_ids::kSystemReset));
    });
    std::set<int> rows;
    for (const auto& row : CommandsOf(controller, kEepromWrite)) rows.insert(row.bytes[2]);
    // The rows are distinct addresses from byte 2. Twelve means 0x8B went out and no later row
    // followed it.
    EXPECT_EQ(rows.size(), 12u) << "rows 0x80 to 0x8b, none after the one not confirmed";
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"寫入此位址資料錯誤: 0x8b"});
}

// Silence, a status of 0xB3, and an echo of another address all leave the row unconfirmed.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnconfirmedRows,
    ::testing::Values(
        ResetBreak{"Silent",
                   [](VirtualController& c) { c.AnswerNothing(VirtualController::kForever); }},
        ResetBreak{"Refused",
                   [](VirtualController& c) { c.AnswerStatus(0xB3, VirtualController::kForever); }},
        ResetBreak{"OtherAddress",
                   [](VirtualController& c) { c.WrongAddressEcho(VirtualController::kForever); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Sensor registers -------------------------------------------------------------------------

struct SensorCase {
    // One sensor press: the texts typed, the button, the texts expected afterwards, the messages,
    // the register and value written, and an optional fault.
    const char* name;
    std::u16string address;
    std::u16string data;
    int button;
    std::u16string addressAfter;
    std::u16string dataAfter;
    std::vector<std::u16string> messages;
    int written;  // the register written; -1: none
    uint8_t value;
    // Empty for no fault. When set, it runs after typing and before the press.
    std::function<void(VirtualController&)> fault;
};

class SensorCases : public CommandConsoleTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(SensorCases, ReadAndWriteRegisters) {
    const SensorCase& c = GetParam();
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kSensorAddressEdit, c.address));
        ASSERT_TRUE(window.TypeText(ids::kSensorDataEdit, c.data));
        if (c.fault)
            c.fault(controller);
        ASSERT_TRUE(window.Click(c.button));
    });
    EXPECT_EQ(Control(ids::kSensorAddressEdit).text, c.addressAfter);
    EXPECT_EQ(Control(ids::kSensorDataEdit).text, c.dataAfter);
    EXPECT_EQ(Messages(), c.messages);
    // Sensor writes are frames 00 C5 00 with the register in byte 3 and the value in byte 4.
    const auto writes = CommandsOf(controller, {0x00, 0xC5, 0x00});
    if (c.written < 0) {
        EXPECT_TRUE(writes.empty());
    } else if (!c.fault) {
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].bytes[3], c.written);
        EXPECT_EQ(writes[0].bytes[4], c.value);
        EXPECT_EQ(controller.SensorRegister(static_cast<uint8_t>(c.written)), c.value);
    }
    // A write that went through says what it wrote where; nothing else fills the line.
    const bool wrote = c.written >= 0 && !c.fault;
    // The run-state line shows the register and value in unpadded hex, for example "0x20: 0xff".
    EXPECT_EQ(Control(ids::kRunStateText).text,
              wrote ? u"已寫入感測器暫存器 " + HexText(static_cast<uint32_t>(c.written)) + u": " +
                          HexText(c.value)
                    : u"");
}

constexpr int kRead = ids::kSensorReadButton;
constexpr int kReadNext = ids::kSensorReadNextButton;
constexpr int kWrite = ids::kSensorWriteButton;
constexpr int kWriteNext = ids::kSensorWriteNextButton;

// Every answer gets 0x01 in byte 3, so the register the controller names does not match the one
// asked.
void WrongRegister(VirtualController& c) {
    c.CorruptAnswerByte(3, 0x01, VirtualController::kForever);
}
// Every later set fails, so a write never goes through.
void Refused(VirtualController& c) {
    c.FailNext(TransferKind::CommandSet, VirtualController::kForever);
}

// A register reads as its address XOR 0x5A, so 0x10 reads 0x4a. Read refuses 0xff and 255, yet
// Read-next reaches 0xff from 0xfe and refuses to go past it. An empty address makes Read-next and
// Write-next start at 0x0. Write-next reformats the data ("9" becomes "0x9") and still moves the
// address on when the data is refused. Read-next's read failure names the register as "1f",
// without 0x.
INSTANTIATE_TEST_SUITE_P(
    Cases, SensorCases,
    ::testing::Values(
        SensorCase{"Read", u"0x10", u"", kRead, u"0x10", HexText(0x10 ^ 0x5A), {}, -1, 0, {}},
        SensorCase{"ReadDecimal", u"200", u"", kRead, u"200", HexText(200 ^ 0x5A), {}, -1, 0, {}},
        SensorCase{
            "ReadLastRefused", u"0xff", u"7", kRead, u"0xff", u"7", {u"位址錯誤: 0xff"}, -1, 0, {}},
        SensorCase{
            "Read255Refused", u"255", u"", kRead, u"255", u"", {u"位址錯誤: 255"}, -1, 0, {}},
        SensorCase{
            "ReadNegativeRefused", u"-1", u"", kRead, u"-1", u"", {u"位址錯誤: -1"}, -1, 0, {}},
        SensorCase{"ReadNoNumber", u"zz", u"", kRead, u"zz", u"", {u"位址錯誤: zz"}, -1, 0, {}},
        SensorCase{"ReadWrongRegisterAnswered",
                   u"0x10",
                   u"5",
                   kRead,
                   u"0x10",
                   u"5",
                   {u"此位址資料讀取錯誤: 0x10"},
                   -1,
                   0,
                   WrongRegister},
        SensorCase{"ReadNextFromEmpty", u"", u"", kReadNext, u"0x0", HexText(0x5A), {}, -1, 0, {}},
        SensorCase{"ReadNextToLast",
                   u"0xfe",
                   u"",
                   kReadNext,
                   u"0xff",
                   HexText(0xFF ^ 0x5A),
                   {},
                   -1,
                   0,
                   {}},
        SensorCase{"ReadNextPastLast",
                   u"0xff",
                   u"",
                   kReadNext,
                   u"0xff",
                   u"",
                   {u"位址錯誤: 0xff"},
                   -1,
                   0,
                   {}},
        SensorCase{
            "ReadNextNoNumber", u"zz", u"", kReadNext, u"zz", u"", {u"位址錯誤: zz"}, -1, 0, {}},
        SensorCase{"ReadNextFailure",
                   u"0x1e",
                   u"",
                   kReadNext,
                   u"0x1f",
                   u"",
                   {u"此位址資料讀取錯誤: 1f"},
                   -1,
                   0,
                   WrongRegister},
        SensorCase{"Write", u"0x20", u"0xff", kWrite, u"0x20", u"0xff", {}, 0x20, 0xFF, {}},
        SensorCase{
            "WriteBadData", u"0x20", u"q", kWrite, u"0x20", u"q", {u"資料錯誤: q"}, -1, 0, {}},
        SensorCase{
            "WriteBadAddress", u"256", u"1", kWrite, u"256", u"1", {u"位址錯誤: 256"}, -1, 0, {}},
        SensorCase{"WriteRefused",
                   u"0x20",
                   u"0x7",
                   kWrite,
                   u"0x20",
                   u"0x7",
                   {u"寫入此位址資料錯誤: 0x7"},
                   0x20,
                   0x07,
                   Refused},
        SensorCase{"WriteNext", u"0x10", u"0x7", kWriteNext, u"0x11", u"0x7", {}, 0x11, 0x07, {}},
        SensorCase{"WriteNextFromEmpty", u"", u"9", kWriteNext, u"0x0", u"0x9", {}, 0x00, 0x09, {}},
        SensorCase{"WriteNextPastLast",
                   u"0xff",
                   u"1",
                   kWriteNext,
                   u"0xff",
                   u"1",
                   {u"位址錯誤: 0xff"},
                   -1,
                   0,
                   {}},
        SensorCase{"WriteNextBadDataMovesOn",
                   u"0x10",
                   u"q",
                   kWriteNext,
                   u"0x11",
                   u"q",
                   {u"資料錯誤: q"},
                   -1,
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A press that the sensor buttons refuse with `message`: both boxes keep their texts and no
// register is written.
SensorCase SensorRefusal(const char* name, std::u16string address, std::u16string data, int button,
                         std::u16string message) {
    // Both boxes keep the texts typed, and nothing is written. Below, 4294967306 is 2^32 + 10,
    // which a 32-bit wrap would turn into register 10. The message for the 20-character address
    // shows the box's text cut to 19 characters.
    return SensorCase{name, address, data, button, address, data, {std::move(message)}, -1, 0, {}};
}

// A number that the address or data box cannot hold is refused, never wrapped or cut to the last
// number of the box.
INSTANTIATE_TEST_SUITE_P(
    NumbersThatDoNotFit, SensorCases,
    ::testing::Values(
        SensorRefusal("ReadBeyond32Bits", u"4294967306", u"", kRead, u"位址錯誤: 4294967306"),
        SensorRefusal("ReadHexBeyond32Bits", u"0x10000000a", u"", kRead, u"位址錯誤: 0x10000000a"),
        SensorRefusal("ReadNextBeyond32Bits", u"4294967305", u"", kReadNext,
                      u"位址錯誤: 4294967305"),
        SensorRefusal("WriteBeyond32Bits", u"0x100000020", u"7", kWrite, u"位址錯誤: 0x100000020"),
        SensorRefusal("ReadTwoAddresses", u"0xfe 0x10", u"", kRead, u"位址錯誤: 0xfe 0x10"),
        SensorRefusal("WriteNextTwoAddresses", u"0x10,0x20", u"7", kWriteNext,
                      u"位址錯誤: 0x10,0x20"),
        SensorRefusal("ReadNextFromNegative", u"-1", u"", kReadNext, u"位址錯誤: -1"),
        SensorRefusal("ReadAddressLongerThanTheBox", u"0x000000000000000010", u"", kRead,
                      u"位址錯誤: 0x00000000000000001"),
        SensorRefusal("WriteDataAbove255", u"0x20", u"300", kWrite, u"資料錯誤: 300"),
        SensorRefusal("WriteDataWithBitsAboveTheByte", u"0x20", u"0x1ff", kWrite,
                      u"資料錯誤: 0x1ff"),
        SensorRefusal("WriteNegativeData", u"0x20", u"-1", kWrite, u"資料錯誤: -1"),
        SensorRefusal("WriteTwoDataBytes", u"0x20", u"0x12 0x34", kWrite, u"資料錯誤: 0x12 0x34")),
    [](const auto& info) { return std::string(info.param.name); });

// Read-next from an empty box reads 0x0, then 0x1, which holds 1 ^ 0x5A. Write-next then moves to
// 0x2 and writes 0x33 there, and a plain Read of 0x2 must give 0x33 back.
TEST_F(CommandConsoleTest, ReadNextAndWriteNextWalkTheRegisters) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kSensorAddressEdit, u""));
        ASSERT_TRUE(window.Click(kReadNext));
        ASSERT_TRUE(window.Click(kReadNext));
        EXPECT_EQ(Control(ids::kSensorAddressEdit).text, u"0x1");
        EXPECT_EQ(Control(ids::kSensorDataEdit).text, HexText(1 ^ 0x5A));
        ASSERT_TRUE(window.TypeText(ids::kSensorDataEdit, u"0x33"));
        ASSERT_TRUE(window.Click(kWriteNext));
        ASSERT_TRUE(window.TypeText(ids::kSensorAddressEdit, u"0x2"));
        ASSERT_TRUE(window.Click(kRead));
        EXPECT_EQ(Control(ids::kSensorDataEdit).text, u"0x33") << "reads back what was written";
    });
    EXPECT_EQ(controller.SensorRegister(2), 0x33);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace e2e
