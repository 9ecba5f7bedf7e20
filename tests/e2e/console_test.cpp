// The feature report console ("FeatureIn", "FeatureOut") and the macro transfer
// ("寫入巨集檔至滑鼠", "自滑鼠讀出巨集至檔案") through the engineering window against the virtual
// controller.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "app_support/timer_ids.h"
#include "eeprom_fixture.h"
#include "platform/worker.h"

namespace e2e {
namespace {

using emulator::InterfaceRole;

// Texts the window shows. Each is compared exactly, spaces and letter case included, so changing a
// character in the window's messages makes these tests fail.
constexpr std::u16string_view kNoAnswer = u"命令無回應!";
constexpr std::u16string_view kDone = u"命令執行 OK!";
constexpr std::u16string_view kFailed = u"命令無法執行!";
constexpr std::u16string_view kBadReport = u"Bad Report format!!";
constexpr std::u16string_view kBadMacroFormat = u"Bad Macro File  Format";
constexpr std::u16string_view kBadMacroLoad = u"Bad Macro File LOad";
constexpr std::u16string_view kMacroWriteFailed = u"Macro write into mouse filed";
constexpr std::u16string_view kMacroReadFailed = u"Fail to read macro from mouse!";

// Box 1083 named no slot: said with its text, before any file dialog.
std::u16string SlotRefused(std::u16string_view text) {
    // The prefix followed by the box text exactly as typed. An empty box gives the prefix alone,
    // ending in ": ".
    return u"巨集編號錯誤! 須為 0 至 255: " + std::u16string(text);
}
// One macro slot image. MacFile puts it behind a 9-byte header, so a .mac file holds 2057 bytes.
// The tests treat 2048 bytes of 0xFF as a slot that holds nothing.
constexpr std::size_t kMacroBytes = 2048;

// Widens each char to a char16_t one by one with no decoding. It is only right for ASCII text,
// such as the dump lines and the decimal numbers it is used on.
std::u16string U16(const std::string& text) {
    return {text.begin(), text.end()};
}

// The two's complement of the low byte of the sum over [from, to), so that the sum plus the result
// is 0 modulo 256. For example, data 0x10 and 0x20 sum to 48, which gives 0x100 - 48 = 0xD0. A low
// byte of 0 gives 0x100, and the cast turns that into 0.
uint8_t NegatedSum(const Bytes& bytes, std::size_t from, std::size_t to) {
    unsigned sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += bytes[i];
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// The dump as the console writes it, built here on its own.
std::u16string Dump(uint8_t id, const Bytes& bytes) {
    // The title line is about 50 characters, so 64 leaves room for any one-byte id.
    char title[64];
    // The id is written in lowercase hex without padding, so report 5 reads "[Id:0x5]".
    std::snprintf(title, sizeof title, "-------------------[Id:0x%x]-------------------\n", id);
    std::string text = title;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every eighth byte starts a row with its offset as four hex digits: row two of a 19-byte
        // report begins "0008: ".
        if (i % 8 == 0) {
            char offset[24];
            std::snprintf(offset, sizeof offset, "%04zx: ", i);
            text += offset;
        }
        char value[8];
        // Each byte is written as two lowercase hex digits, such as "0x0a", unlike the unpadded
        // answer line of report 0.
        std::snprintf(value, sizeof value, "0x%02x", bytes[i]);
        text += value;
        // The comma goes only between bytes, and a full row of eight ends in a newline. A full row
        // followed by more bytes ends ", \n", while the last byte gets neither comma nor, unless
        // it closes a row, a newline.
        if (i + 1 < bytes.size())
            text += ", ";
        if (i % 8 == 7)
            text += "\n";
    }
    return U16(text);
}

// The headless rich edit box keeps CR LF line ends.
std::u16string WithCrLf(const std::u16string& text) {
    // Puts '\r' before every '\n' without looking for one already there, so it must get text with
    // bare '\n' line ends, as Dump builds them.
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\n')
            out += u'\r';
        out += c;
    }
    return out;
}

// Points the program's current folder at folder_. Report.bin and the files the dialogs name then
// land in the test's folder, where ReadFile and PathIn look.
class ConsoleTest : public EepromWindowTest {
  protected:
    ConsoleTest() { dialog_->Program().Files.CurrentFolder = folder_.u16string(); }

    // The steps of the selection for a controller of any chip: the window lists only 0x3300 and
    // 0x3301, the console serves the whole family.
    void SelectByHand(const VirtualController& controller, uint16_t chip) {
        // Stops the window's own device polling, so the selection it makes cannot replace the one
        // built here by hand.
        dialog_->KillTimer(timer_ids::kDevicePoll);
        protocol::CIcTovik& tovik = dialog_->Tovik();
        // The order matters. The selection is cleared first, then the chip model is set, then the
        // command node's path, then the large report nodes are searched with the ids given, since
        // the lists filled below depend on the chip.
        tovik.Reset();
        ASSERT_TRUE(tovik.SetChipModel(chip));
        ASSERT_TRUE(tovik.SetDevicePath(controller.PathOf(InterfaceRole::Command)));
        ASSERT_TRUE(tovik.FindLargeReportInterfaces(0x1A2B, 0x0331));
        // The window disables these controls for chips it does not list, so they are enabled here
        // before any click can reach them.
        for (int id : {ids::kFeatureInIdList, ids::kFeatureOutIdList, ids::kFeatureInButton,
                       ids::kFeatureOutButton}) {
            dialog_->EnableItem(id, true);
        }
        // Filled after SetChipModel because the entries differ per chip. The tests expect one
        // entry per listed report plus entry 0.
        dialog_->FeatureReports().FillFeatureInIds();
        dialog_->FeatureReports().FillFeatureOutIds();
    }

    // "設定寫入劇本" and "設定寫入組態" through the command console (enabled by hand as above):
    // the controller selects slot 0 of each for writing. The boxes they showed are dropped.
    void ChooseSlotsForWriting(HeadlessWindow& window) {
        // Rows 21 and 23 select the script slot and the configuration slot for writing. Without
        // them the controller would refuse reports 0x04 and 0x05, as ChosenSlots shows.
        for (int id : {ids::kCommandList, ids::kMouseCommandButton}) dialog_->EnableItem(id, true);
        for (int row : {21, 23}) {
            ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, row));
            ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        }
        // Drops the boxes of the two commands, so Messages() starts with what FeatureOut says.
        backend_.ClearRecords();
    }

    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the window opens it.
    void WriteBytes(const std::string& name, const Bytes& bytes) {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Messages without the information boxes of the macro descriptions.
    std::vector<std::u16string> MessagesWithout(std::u16string_view start) const {
        // rfind with position 0 is a prefix test. A message is dropped only when it begins with
        // start.
        std::vector<std::u16string> texts;
        for (const auto& text : Messages()) {
            if (text.rfind(start, 0) != 0)
                texts.push_back(text);
        }
        return texts;
    }
    // Counts only the questions among all boxes shown, whatever their answers were.
    std::size_t YesNoBoxes() const {
        const auto boxes = backend_.Boxes();
        return static_cast<std::size_t>(std::count_if(
            boxes.begin(), boxes.end(),
            [](const auto& b) { return b.request.buttons == platform::BoxButtons::YesNo; }));
    }
};

// ---- FeatureIn and FeatureOut of every report of each family ----------------------------------

struct FamilyCase {
    // The chip id the virtual controller reports and the selection is made for.
    uint16_t chip;
    std::vector<std::pair<uint8_t, std::size_t>> reads;  // list entries 1.. and their lengths
    // Entries 1.. of the FeatureOut list and the length each set must have.
    std::vector<std::pair<uint8_t, std::size_t>> sends;
};

class FamilyReports : public ConsoleTest, public ::testing::WithParamInterface<FamilyCase> {};

// Report.bin is overwritten by every read, so each copy is taken right after its click, before the
// next report replaces it.
TEST_P(FamilyReports, FeatureInReadsEveryListedReport) {
    const FamilyCase& c = GetParam();
    emulator::Config config;
    config.chipId = c.chip;
    VirtualController& controller = AddController(config);
    std::vector<std::u16string> dumps;
    std::vector<Bytes> files;
    Run([&](HeadlessWindow& window) {
        // The window runs 100 ms before the selection is made by hand.
        window.RunFor(Millis(100));
        SelectByHand(controller, c.chip);
        // Entry 0 is the command frame, read through the command node. That is why the listed
        // reports start at entry 1 and the list has one entry more than reads.
        ASSERT_EQ(static_cast<std::size_t>(Control(ids::kFeatureInIdList).items.size()),
                  c.reads.size() + 1);
        for (std::size_t k = 0; k < c.reads.size(); ++k) {
            ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureInIdList, static_cast<int>(k + 1)));
            ASSERT_TRUE(window.Click(ids::kFeatureInButton));
            dumps.push_back(Control(ids::kReportText).text);
            EXPECT_TRUE(Control(ids::kReportText).enabled) << "the dump is shown greyed";
            files.push_back(ReadFile(folder_ / "Report.bin"));
        }
        window.Click(ids::kExit);
    });
    // Only LargeGet is taken. Entry 0 is never chosen here, so every get belongs to a listed
    // report, in list order.
    const auto gets = controller.Log().Of(TransferKind::LargeGet);
    ASSERT_EQ(gets.size(), c.reads.size()) << Describe(controller.Log().All());
    for (std::size_t k = 0; k < c.reads.size(); ++k) {
        const auto [id, length] = c.reads[k];
        SCOPED_TRACE(::testing::Message() << "report " << int(id));
        EXPECT_TRUE(gets[k].ok);
        ASSERT_EQ(gets[k].bytes.size(), length);
        // The answer starts with 0xB0 and then the report id.
        EXPECT_EQ(gets[k].bytes[0], 0xB0);
        EXPECT_EQ(gets[k].bytes[1], id);
        // The dump and the file both leave out the answer's last byte. A 19-byte answer of report
        // 0x07 gives an 18-byte Report.bin and an 18-byte dump.
        const Bytes shown(gets[k].bytes.begin(), gets[k].bytes.end() - 1);
        EXPECT_EQ(files[k], shown);
        EXPECT_EQ(dumps[k], WithCrLf(Dump(id, shown)));
    }
    // A read that succeeds shows no box.
    EXPECT_TRUE(Messages().empty());
}

TEST_P(FamilyReports, FeatureOutSendsEveryListedReport) {
    const FamilyCase& c = GetParam();
    emulator::Config config;
    config.chipId = c.chip;
    VirtualController& controller = AddController(config);
    Run([&](HeadlessWindow& window) {
        window.RunFor(Millis(100));
        SelectByHand(controller, c.chip);
        // Without the slots chosen for writing, the controller would refuse reports 0x04 and 0x05,
        // and the sets checked for ok below would fail.
        ChooseSlotsForWriting(window);
        ASSERT_EQ(static_cast<std::size_t>(Control(ids::kFeatureOutIdList).items.size()),
                  c.sends.size() + 1);
        for (std::size_t k = 0; k < c.sends.size(); ++k) {
            ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, static_cast<int>(k + 1)));
            // Three values, with 0x1234 taking two bytes, so every report carries four data bytes
            // whatever its length.
            ASSERT_TRUE(window.TypeText(ids::kReportText, u"1, 2, 0x1234"));
            // Report 0x0A also needs its slot in frame byte 1. The 0x11 typed here is the byte 2
            // expected below.
            if (c.sends[k].first == 0x0A) {
                ASSERT_TRUE(window.TypeText(ids::kFrameByte1, u"0x11"));
            }
            ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
        }
        window.Click(ids::kExit);
    });
    const auto sets = controller.Log().Of(TransferKind::LargeSet);
    ASSERT_EQ(sets.size(), c.sends.size()) << Describe(controller.Log().All());
    std::vector<std::u16string> expected;
    for (std::size_t k = 0; k < c.sends.size(); ++k) {
        const auto [id, length] = c.sends[k];
        SCOPED_TRACE(::testing::Message() << "report " << int(id));
        const Bytes& sent = sets[k].bytes;
        ASSERT_EQ(sent.size(), length);
        // Report 0x07 has a 2-byte header (id and a zero). The others have 4: id, 0x08, slot and
        // checksum.
        const std::size_t header = id == 0x07 ? 2 : 4;
        Bytes want(length, 0);
        want[0] = id;
        want[header] = 1;
        want[header + 1] = 2;
        // 0x1234 goes out low byte first, so the data bytes are 01 02 34 12.
        want[header + 2] = 0x34;
        want[header + 3] = 0x12;
        if (header == 4) {
            want[1] = 0x08;
            want[2] = id == 0x0A ? 0x11 : 0x00;  // the slots chosen in the command console
            // The checksum covers bytes 4 to length - 2. With only the data bytes set, the sum is
            // 1 + 2 + 0x34 + 0x12 = 73, which gives 0xB7.
            want[3] = NegatedSum(want, 4, length - 1);
        }
        EXPECT_EQ(sent, want);
        // A report under 512 bytes echoes the typed text. A longer one states its data byte count,
        // which is 4 here, and both are followed by kDone.
        if (length < 512)
            expected.push_back(u"1, 2, 0x1234");
        else
            expected.push_back(u"4 Bytes sent!");
        expected.push_back(std::u16string(kDone));
        EXPECT_TRUE(sets[k].ok);
    }
    EXPECT_EQ(Messages(), expected);
}

// Lengths of the reports read and sent, per family.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyReports,
    ::testing::Values(
        FamilyCase{0x2201,
                   {{0x04, 2053}, {0x05, 154}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}},
                   {{0x04, 2053}, {0x05, 154}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}}},
        FamilyCase{0x2301,
                   {{0x04, 2053}, {0x05, 132}, {0x06, 19}, {0x07, 55}, {0x08, 43}, {0x0A, 2053}},
                   {{0x04, 2053}, {0x05, 132}, {0x0A, 2053}}},
        FamilyCase{0x2401,
                   {{0x04, 2053},
                    {0x05, 132},
                    {0x06, 70},
                    {0x07, 19},
                    {0x08, 57},
                    {0x09, 43},
                    {0x0A, 2053}},
                   {{0x04, 2053}, {0x05, 132}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}}},
        FamilyCase{0x2601,
                   {{0x04, 2053},
                    {0x05, 132},
                    {0x06, 52},
                    {0x07, 19},
                    {0x08, 57},
                    {0x09, 43},
                    {0x0A, 2053}},
                   {{0x04, 2053}, {0x05, 132}, {0x06, 52}, {0x07, 19}, {0x0A, 2053}}},
        FamilyCase{0x2801,
                   {{0x04, 2053}, {0x05, 81}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}},
                   {{0x04, 2053}, {0x05, 132}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}}},
        FamilyCase{0x2901,
                   {{0x04, 2053}, {0x05, 68}, {0x06, 52}, {0x07, 19}, {0x0B, 349}},
                   {{0x04, 2053}, {0x05, 68}, {0x06, 52}}},
        FamilyCase{0x3301,
                   {{0x04, 2053}, {0x05, 132}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}},
                   {{0x04, 2053}, {0x05, 132}, {0x06, 70}, {0x07, 19}, {0x0A, 2053}}}),
    [](const auto& info) {
        // The name is "Chip" plus four uppercase hex digits, such as "Chip2201": nine characters
        // with the terminator, well within 16.
        char name[16];
        std::snprintf(name, sizeof name, "Chip%04X", info.param.chip);
        return std::string(name);
    });

// ---- The console on the selected controller (chip 0x3301) -------------------------------------

TEST_F(ConsoleTest, FeatureInOfReportZeroShowsTheHeldAnswer) {
    // Entry 0 reads the command node, never a large report, as the empty LargeGet log at the end
    // shows.
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        // Held for one answer only. The answer is shown without its leading 0, each byte in
        // unpadded hex, so 0x07 appears as "0x7".
        controller.AnswerWith({0x00, 0xB0, 0x5A, 0xA5, 0x07, 0, 0, 0, 0}, 1);
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureInIdList, 0));
        ASSERT_TRUE(window.Click(ids::kFeatureInButton));
        EXPECT_EQ(Control(ids::kFeatureAnswerEdit).text,
                  u"0xb0, 0x5a, 0xa5, 0x7, 0x0, 0x0, 0x0, 0x0");
        // The second read gets no answer, and the answer box is replaced by kNoAnswer rather than
        // keeping the earlier bytes.
        controller.FailNext(TransferKind::CommandGet);
        ASSERT_TRUE(window.Click(ids::kFeatureInButton));
        EXPECT_EQ(Control(ids::kFeatureAnswerEdit).text, kNoAnswer);
    });
    EXPECT_TRUE(controller.Log().Of(TransferKind::LargeGet).empty());
}

// A silent large report gets ten gets at least 176 ms apart. After that, the answer box says
// kNoAnswer, no box is shown, the result line stays empty, and the old Report.bin is left as it
// was.
TEST_F(ConsoleTest, SilentDeviceIsAskedTenTimes176MillisecondsApart) {
    VirtualController& controller = AddController();
    WriteBytes("Report.bin", {1, 2, 3});
    Session([&](HeadlessWindow& window) {
        controller.AnswerNothing(VirtualController::kForever, TransferKind::LargeGet);
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureInIdList, 1));
        ASSERT_TRUE(window.Click(ids::kFeatureInButton));
    });
    const auto gets = controller.Log().Of(TransferKind::LargeGet);
    ASSERT_EQ(gets.size(), 10u);
    for (std::size_t i = 1; i < gets.size(); ++i)
        EXPECT_GE(gets[i].time - gets[i - 1].time, Millis(176)) << i;
    EXPECT_EQ(Control(ids::kFeatureAnswerEdit).text, kNoAnswer);
    // The three bytes written before the run must survive, because nothing is saved without an
    // answer.
    EXPECT_EQ(ReadFile(folder_ / "Report.bin"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Control(ids::kRunStateText).text, u"");
}

// A get that hangs is not retried: only one is logged, even though a silent one gets ten.
TEST_F(ConsoleTest, HungReadEndsAfterOneAttempt) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        controller.HangNext(TransferKind::LargeGet, 1);
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureInIdList, 1));
        ASSERT_TRUE(window.Click(ids::kFeatureInButton));
        // Lets the hung transfer return so its worker can end.
        controller.Release();
    });
    platform::WaitForWorkers();  // the released transfer is logged when its worker ends
    EXPECT_EQ(controller.Log().Of(TransferKind::LargeGet).size(), 1u);
    EXPECT_EQ(Control(ids::kFeatureAnswerEdit).text, kNoAnswer);
}

// Three foreign answers and then the right one make four gets in all.
TEST_F(ConsoleTest, AnswerOfAnotherReportIsAskedAgain) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        controller.AnswerStatus(0xB1, 3, TransferKind::LargeGet);
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureInIdList, 2));  // "0x05"
        ASSERT_TRUE(window.Click(ids::kFeatureInButton));
    });
    EXPECT_EQ(controller.Log().Of(TransferKind::LargeGet).size(), 4u);
    // Report 0x05 of chip 0x3301 is 132 bytes long, and dropping its last byte leaves the 131
    // bytes saved and named on the result line.
    EXPECT_EQ(ReadFile(folder_ / "Report.bin").size(), 131u);
    // Where the report went, on the result line.
    EXPECT_EQ(Control(ids::kRunStateText).text,
              u"已存檔: " + PathIn("Report.bin") + u" (131 個位元組)");
}

// The texts of the eight frame-byte boxes. The frame that goes out is 9 bytes: a leading 0, then
// one byte per box.
struct FrameCase {
    const char* name;
    std::vector<std::u16string> boxes;  // 1045, 1047, 1048, 1052 .. 1056
    Bytes sent;
};

class FrameBoxes : public ConsoleTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameBoxes, FeatureOutOfReportZeroSendsTheBoxes) {
    const FrameCase& c = GetParam();
    VirtualController& controller = AddController();
    const int boxes[] = {ids::kFrameByte1, ids::kFrameByte2, ids::kFrameByte3, ids::kFrameByte4,
                         ids::kFrameByte5, ids::kFrameByte6, ids::kFrameByte7, ids::kFrameByte8};
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 0));
        // Set after entry 0 is chosen, since choosing an entry can reset box texts, as
        // ListChoiceSwitchesBetweenFrameBoxesAndReportText shows for 0x0A.
        for (int i = 0; i < 8; ++i) dialog_->SetItemText(boxes[i], c.boxes[i]);
        // Cleared so that the frame is the only CommandSet left to count.
        controller.Log().Clear();
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    const auto sets = controller.Log().Of(TransferKind::CommandSet);
    ASSERT_EQ(sets.size(), 1u);
    // Hex and decimal texts are both read: "0xFF" and "255" each give 0xFF, and "3" gives 0x03.
    EXPECT_EQ(sets[0].bytes, c.sent);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{std::u16string(kDone)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameBoxes,
    ::testing::Values(FrameCase{"AllZero",
                                {u"0x00", u"0x00", u"0x00", u"0x00", u"0x00", u"0x00", u"0x00",
                                 u"0x00"},
                                Bytes(9, 0)},
                      FrameCase{"Values",
                                {u"0xC4", u"0x0B", u"3", u"1", u"0xFF", u"0", u"0", u"255"},
                                {0x00, 0xC4, 0x0B, 0x03, 0x01, 0xFF, 0x00, 0x00, 0xFF}},
                      // From the first box that does not parse, every box goes out as 0.
                      FrameCase{"AfterTheFirstBadBoxAllZero",
                                {u"0xC4", u"zz", u"5", u"6", u"7", u"8", u"9", u"10"},
                                {0x00, 0xC4, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused command set on entry 0 is said with kFailed, the same text a refused large report
// gets.
TEST_F(ConsoleTest, RefusedFrameIsReported) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 0));
        controller.FailNext(TransferKind::CommandSet);
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    EXPECT_EQ(Messages(), std::vector<std::u16string>{std::u16string(kFailed)});
}

// Entry 0 enables all eight frame boxes and disables the report text. Report 0x06 does the
// opposite. Report 0x0A enables only frame byte 1 as its slot, resets it to "0x00" even after "7"
// was set, and moves the focus to it.
TEST_F(ConsoleTest, ListChoiceSwitchesBetweenFrameBoxesAndReportText) {
    AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 0));
        EXPECT_TRUE(Control(ids::kFrameByte2).enabled);
        EXPECT_FALSE(Control(ids::kReportText).enabled);
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 3));  // "0x06"
        EXPECT_FALSE(Control(ids::kFrameByte1).enabled);
        EXPECT_FALSE(Control(ids::kFrameByte2).enabled);
        EXPECT_TRUE(Control(ids::kReportText).enabled);
        dialog_->SetItemText(ids::kFrameByte1, u"7");
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 5));  // "0x0A"
        EXPECT_TRUE(Control(ids::kFrameByte1).enabled);
        EXPECT_FALSE(Control(ids::kFrameByte2).enabled);
        EXPECT_EQ(Control(ids::kFrameByte1).text, u"0x00");
        EXPECT_EQ(window.FocusedControl(), ids::kFrameByte1);
    });
}

// A report text the console must refuse.
struct BadTextCase {
    const char* name;
    std::u16string text;
};

class BadReportText : public ConsoleTest, public ::testing::WithParamInterface<BadTextCase> {};

// Entry 4 is report 0x07. The typed text is echoed first and then refused with kBadReport, and no
// large report goes out.
TEST_P(BadReportText, IsRefusedWithNothingSent) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 4));  // "0x07", 19 bytes
        ASSERT_TRUE(window.TypeText(ids::kReportText, GetParam().text));
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    EXPECT_TRUE(controller.Log().Of(TransferKind::LargeSet).empty());
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{GetParam().text, std::u16string(kBadReport)}));
}

// An empty text, a tab, a negative number and a letter inside a number are each refused.
INSTANTIATE_TEST_SUITE_P(Cases, BadReportText,
                         ::testing::Values(BadTextCase{"Empty", u""}, BadTextCase{"Tab", u"1\t2"},
                                           BadTextCase{"Minus", u"1, -2"},
                                           BadTextCase{"Letter", u"12a"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Report 0x07 keeps its data at byte 2. Report 0x04 is sent here without a slot chosen for
// writing.
TEST_F(ConsoleTest, ReportSevenAndReportFourAsWritten) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 4));  // "0x07"
        ASSERT_TRUE(window.TypeText(ids::kReportText, u"1, 2, 3"));
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 1));  // "0x04"
        ASSERT_TRUE(window.TypeText(ids::kReportText, u"0x10 0x20"));
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    const auto sets = controller.Log().Of(TransferKind::LargeSet);
    ASSERT_EQ(sets.size(), 2u);
    Bytes seven(19, 0);
    seven[0] = 0x07;
    seven[2] = 1;
    seven[3] = 2;
    seven[4] = 3;
    EXPECT_EQ(sets[0].bytes, seven);
    ASSERT_EQ(sets[1].bytes.size(), 2053u);
    EXPECT_EQ(Bytes(sets[1].bytes.begin(), sets[1].bytes.begin() + 6),
              (Bytes{0x04, 0x08, 0xFF, 0xD0, 0x10, 0x20}));
    EXPECT_TRUE(std::all_of(sets[1].bytes.begin() + 6, sets[1].bytes.end(),
                            [](uint8_t b) { return b == 0; }));
    // Report 0x04 is 2053 bytes, so it states "2 Bytes sent!" instead of echoing the text. It ends
    // with kFailed because the controller refused the set.
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"1, 2, 3", std::u16string(kDone),
                                                       u"2 Bytes sent!", std::u16string(kFailed)}));
}

// Slot 255 of report 0x0A sends sectors 0 to 15 with the same data. The failed first sector does
// not stop the other fifteen.
TEST_F(ConsoleTest, SlotTwoFiftyFiveSendsSixteenSectorsAfterConfirmation) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 5));  // "0x0A"
        ASSERT_TRUE(window.TypeText(ids::kFrameByte1, u"255"));
        ASSERT_TRUE(window.TypeText(ids::kReportText, u"9 8 7"));
        controller.FailNext(TransferKind::LargeSet, 1);
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    const auto sets = controller.Log().Of(TransferKind::LargeSet);
    ASSERT_EQ(sets.size(), 16u);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        EXPECT_EQ(sets[s].bytes[0], 0x0A);
        // Byte 2 carries the sector index, 0 to 15, and byte 3 carries 0x100 - (9 + 8 + 7) = 0xE8
        // on every sector.
        EXPECT_EQ(sets[s].bytes[2], s);
        EXPECT_EQ(sets[s].bytes[3], static_cast<uint8_t>(0x100 - 24));
    }
    // The byte count is said once for all sixteen sets, then kFailed for sector 0 and kDone for
    // each later sector.
    std::vector<std::u16string> expected{u"3 Bytes sent!", std::u16string(kFailed)};
    for (int s = 1; s < 16; ++s) expected.push_back(std::u16string(kDone));
    EXPECT_EQ(Messages(), expected);
    // The confirmation came before anything was sent; the application kept its flash.
    EXPECT_GE(YesNoBoxes(), 1u);
    EXPECT_TRUE(controller.Flash().check.Runnable());
}

// No to the confirmation sends nothing at all. This test expects Messages() to stay empty while
// the one question is counted by YesNoBoxes.
TEST_F(ConsoleTest, SlotTwoFiftyFiveDeclinedSendsNothing) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, 5));
        ASSERT_TRUE(window.TypeText(ids::kFrameByte1, u"0xFF"));
        ASSERT_TRUE(window.TypeText(ids::kReportText, u"1"));
        backend_.QueueBoxAnswer(platform::BoxResult::No);  // the confirmation, asked first
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    EXPECT_TRUE(controller.Log().Of(TransferKind::LargeSet).empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(YesNoBoxes(), 1u);
}

// ---- The slot numbers chosen in the command console -------------------------------------------

struct ChosenSlotCase {
    // Rows 20 to 23 of the command list: script for reading, script for writing, configuration for
    // reading, configuration for writing.
    const char* name;
    int command;    // the row of the command list
    int listEntry;  // list 1011 of chip 0x3301: "0x00" "0x04" "0x05" "0x06" "0x07" "0x0A"
    uint8_t reportId;
    // Whether the controller accepts the report sent after the command.
    bool taken;  // the controller stores a macro only into the slot selected for writing
};

class ChosenSlots : public ConsoleTest, public ::testing::WithParamInterface<ChosenSlotCase> {};

// The user picks the slot command, types a number into the box the focus went to and into byte
// 5, sends it with "滑鼠命令", and then sends the long report: its slot byte is the slot that the
// controller selected.
TEST_P(ChosenSlots, ConsoleCommandGivesTheSlotByteOfFeatureOut) {
    // The test reads back the slot the controller selected and requires the report to carry
    // exactly that slot in byte 2.
    const ChosenSlotCase& c = GetParam();
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, c.command));
        // Choosing the command moves the focus to the box the slot number goes into, so the text
        // is typed wherever the focus went.
        ASSERT_TRUE(window.TypeText(window.FocusedControl(), u"0x05"));
        ASSERT_TRUE(window.TypeText(ids::kFrameByte5, u"0x05"));
        ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        // Drops the command's own boxes, so the last message checked is FeatureOut's.
        backend_.ClearRecords();
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, c.listEntry));
        ASSERT_TRUE(window.TypeText(ids::kReportText, u"1 2 3"));
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    const emulator::ConsoleState console = controller.Console();
    // Report 0x04 carries the script slot. Reports 0x05 and 0x06 carry the configuration slot.
    const uint8_t selected = c.reportId == 0x04 ? console.scriptSlot : console.configSlot;
    const auto sets = controller.Log().LargeSets(c.reportId);
    ASSERT_EQ(sets.size(), 1u) << Describe(controller.Log().All());
    EXPECT_EQ(sets[0].bytes[2], selected);
    // A script slot chosen for reading makes the controller refuse report 0x04. A configuration
    // slot chosen for reading still lets it take reports 0x05 and 0x06.
    EXPECT_EQ(sets[0].ok, c.taken);
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.taken ? kDone : kFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ChosenSlots,
    ::testing::Values(ChosenSlotCase{"ScriptForWriting", 21, 1, 0x04, true},
                      ChosenSlotCase{"ScriptForReading", 20, 1, 0x04, false},
                      ChosenSlotCase{"ConfigurationForWriting", 23, 2, 0x05, true},
                      ChosenSlotCase{"ConfigurationForReading", 22, 3, 0x06, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- FeatureOut asks before it overwrites a slot or a sector ----------------------------------

struct QuestionCase {
    // The entry of the FeatureOut list to send.
    const char* name;
    int listEntry;
    std::u16string slotBox;   // box 1045 for report 0x0A; empty: left as it is
    std::u16string question;  // a part of the question; empty: none is asked
    std::size_t sends;        // the sets that go out once the question is answered Yes
};

class FeatureOutQuestions : public ConsoleTest, public ::testing::WithParamInterface<QuestionCase> {
  protected:
    // Prepares the report chosen and presses "FeatureOut"; the sets that went out.
    std::size_t PressFeatureOut(VirtualController& controller) {
        const QuestionCase& c = GetParam();
        std::size_t sets = 0;
        Session([&](HeadlessWindow& window) {
            ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, c.listEntry));
            if (!c.slotBox.empty()) {
                ASSERT_TRUE(window.TypeText(ids::kFrameByte1, c.slotBox));
            }
            // Entry 0 sends the frame boxes and has no report text to fill.
            if (c.listEntry != 0) {
                ASSERT_TRUE(window.TypeText(ids::kReportText, u"1 2 3"));
            }
            controller.Log().Clear();
            backend_.ClearRecords();
            ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
            // Counted inside the session, which is when the press's sets are known to be logged.
            sets = controller.Log().Of(TransferKind::AnySet).size();
        });
        return sets;
    }
};

// A No to the question sends nothing; a report that asks nothing goes out whatever the user
// answers to its other boxes.
TEST_P(FeatureOutQuestions, AnsweredNoSendsNothing) {
    // A single No is queued. When the report asks nothing, that answer is never used and the sets
    // still go out.
    const QuestionCase& c = GetParam();
    VirtualController& controller = AddController();
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    const std::size_t sets = PressFeatureOut(controller);
    if (c.question.empty()) {
        EXPECT_EQ(sets, c.sends);
        EXPECT_EQ(YesNoBoxes(), 0u);
        return;
    }
    EXPECT_EQ(sets, 0u);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "the question and nothing else";
    EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::YesNo);
    EXPECT_NE(boxes[0].request.text.find(c.question), std::u16string::npos);
}

// No answer is queued here, so the count matches c.sends only when the question, if any, lets the
// report go out.
TEST_P(FeatureOutQuestions, AnsweredYesSends) {
    const QuestionCase& c = GetParam();
    VirtualController& controller = AddController();
    EXPECT_EQ(PressFeatureOut(controller), c.sends);
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(YesNoBoxes(), c.question.empty() ? 0u : 1u);
    if (!c.question.empty()) {
        EXPECT_EQ(boxes[0].request.buttons, platform::BoxButtons::YesNo) << "asked first";
        EXPECT_NE(boxes[0].request.text.find(c.question), std::u16string::npos);
    }
}

// Sector 61 of report 0x0A goes out once. Slot 255 asks about sectors 0 to 15 and sends all
// sixteen. Report 0x07 and the raw frame ask nothing.
INSTANTIATE_TEST_SUITE_P(
    Reports, FeatureOutQuestions,
    ::testing::Values(QuestionCase{"Script", 1, u"", u"選定的劇本", 1},
                      QuestionCase{"Configuration", 2, u"", u"選定的組態", 1},
                      QuestionCase{"ConfigurationSix", 3, u"", u"選定的組態", 1},
                      QuestionCase{"SromSector", 5, u"61", u"整個 Flash Sector", 1},
                      QuestionCase{"EverySector", 5, u"255", u"Sector 0 至 15", 16},
                      QuestionCase{"ReportSeven", 4, u"", u"", 1},
                      QuestionCase{"RawFrame", 0, u"", u"", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reports filled to their last byte --------------------------------------------------------

struct FullReportCase {
    // The entry of the FeatureOut list.
    const char* name;
    int listEntry;
    uint8_t reportId;
    // The full set length, including the header and the last byte.
    std::size_t length;
};

class FullReports : public ConsoleTest, public ::testing::WithParamInterface<FullReportCase> {};

// Every byte after the header holds a value, the last one too: the checksum covers bytes 4 to
// length - 2 and leaves the last byte out.
TEST_P(FullReports, ChecksumLeavesTheLastByteOut) {
    // Sector 40 is a single sector, not slot 255, so one set goes out.
    const FullReportCase& c = GetParam();
    VirtualController& controller = AddController();
    constexpr uint8_t kSector = 40;
    // The values after the header, the last one not 0.
    Bytes values;
    // Fills bytes 4 to length - 2 with values truncated to a byte. For example, i = 4 gives 159
    // and i = 5 gives 196. A last value of 0xA5 is then appended, so the text fills the report to
    // its last byte.
    for (std::size_t i = 4; i + 1 < c.length; ++i)
        values.push_back(static_cast<uint8_t>(i * 37 + 11));
    values.push_back(0xA5);
    std::string text;
    // Decimal values joined by spaces. pop_back drops the trailing space.
    for (uint8_t v : values) text += std::to_string(v) + " ";
    text.pop_back();
    Session([&](HeadlessWindow& window) {
        // The script report is taken only after slot 0 has been chosen for writing.
        if (c.reportId == 0x04) {
            ASSERT_TRUE(window.ChooseComboItem(ids::kCommandList, 21));  // 設定寫入劇本
            ASSERT_TRUE(window.Click(ids::kMouseCommandButton));
        }
        ASSERT_TRUE(window.ChooseComboItem(ids::kFeatureOutIdList, c.listEntry));
        // Report 0x0A needs the sector in its slot box: 40, typed in decimal.
        if (c.reportId == 0x0A) {
            ASSERT_TRUE(window.TypeText(ids::kFrameByte1, U16(std::to_string(kSector))));
        }
        ASSERT_TRUE(window.TypeText(ids::kReportText, U16(text)));
        backend_.ClearRecords();
        ASSERT_TRUE(window.Click(ids::kFeatureOutButton));
    });
    const auto sets = controller.Log().LargeSets(c.reportId);
    ASSERT_EQ(sets.size(), 1u);
    const Bytes& sent = sets[0].bytes;
    ASSERT_EQ(sent.size(), c.length);
    EXPECT_EQ(Bytes(sent.begin() + 4, sent.end()), values);
    // 0xA5 is nonzero, so including the last byte always changes the low byte of the sum. That
    // guarantees the check below can tell the two ranges apart.
    ASSERT_NE(NegatedSum(sent, 4, c.length - 1), NegatedSum(sent, 4, c.length))
        << "the last byte must change the sum, or the case shows nothing";
    EXPECT_EQ(sent[3], NegatedSum(sent, 4, c.length - 1));
    EXPECT_EQ(Messages().back(), kDone);
    if (c.reportId != 0x04 && c.reportId != 0x0A)
        return;
    // The controller checks the sum of what it stores.
    const Bytes stored(sent.begin() + 4, sent.begin() + 4 + kMacroBytes);
    if (c.reportId == 0x04) {
        // Slot 0 is the script slot chosen for writing by command 21.
        EXPECT_EQ(controller.Macro(0), stored);
    }
    if (c.reportId == 0x0A) {
        const auto flash = controller.Flash();
        // The sector is taken, not refused, and stored under index 40 with exactly the 2048 bytes
        // sent.
        EXPECT_EQ(flash.sectorsRefused, 0);
        ASSERT_EQ(flash.otherSectors.count(kSector), 1u);
        EXPECT_EQ(flash.otherSectors.at(kSector), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, FullReports,
                         ::testing::Values(FullReportCase{"Script", 1, 0x04, 2053},
                                           FullReportCase{"Configuration", 2, 0x05, 132},
                                           FullReportCase{"ConfigurationSix", 3, 0x06, 70},
                                           FullReportCase{"Sector", 5, 0x0A, 2053}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Macro transfer ---------------------------------------------------------------------------

Bytes MacroImagePattern(uint8_t seed) {
    // Each byte is i * 31 + seed, truncated. Bytes 5 to 8 are then overwritten with a count of 3
    // and "abc", which the description shows as "Macro Name: (3), abc".
    Bytes image(kMacroBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + seed);
    image[5] = 3;  // a name of three letters
    image[6] = 'a';
    image[7] = 'b';
    image[8] = 'c';
    return image;
}

// A 9-byte header, then the image. Header bytes 3 and 4 hold the body length, low byte first: 0x00
// and 0x08 make 2048. Byte 2 is the version, 0x01 unless given. Bytes 5 to 8 stay 0.
Bytes MacFile(const Bytes& image, uint8_t version = 0x01) {
    Bytes file(9 + image.size(), 0);
    const Bytes header = {0x46, 0x28, version, 0x00, 0x08};
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(image.begin(), image.end(), file.begin() + 9);
    return file;
}

// A file of version 0xA1 is accepted. The file saved by the read carries version 0x01, so it is
// compared with MacFile(image) at the default version.
TEST_F(ConsoleTest, MacroWrittenToASlotReadsBackByteEqual) {
    VirtualController& controller = AddController();
    const Bytes image = MacroImagePattern(7);
    WriteBytes("in.mac", MacFile(image, 0xA1));
    Session([&](HeadlessWindow& window) {
        // Hex 0x21 is slot 33, the number the messages show in decimal.
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"0x21"));
        backend_.QueueFileAnswer(PathIn("in.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
        backend_.QueueFileAnswer(PathIn("out"));
        ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
    });
    EXPECT_EQ(controller.Macro(0x21), image);
    // The name "out" from the dialog is saved with ".MAC" added.
    EXPECT_EQ(ReadFile(folder_ / "out.MAC"), MacFile(image));
    const auto macroSets = controller.Log().LargeSets(0x04);
    ASSERT_EQ(macroSets.size(), 1u);
    EXPECT_EQ(macroSets[0].bytes[1], 0x08);
    EXPECT_EQ(macroSets[0].bytes[2], 0x21);
    // The description came before the write and after the read, each followed by what was
    // written where; the write asked once the file was read.
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].rfind(u"Macro Name: (3), abc\nMacro Length: ", 0), 0u);
    EXPECT_EQ(messages[1], u"巨集已寫入滑鼠: 巨集 33, 檔案 " + PathIn("in.mac"));
    EXPECT_EQ(messages[2], messages[0]);
    EXPECT_EQ(messages[3], u"巨集已存檔: 巨集 33, 檔案 " + PathIn("out.MAC"));
    // Only the write asks. The read saves without a question.
    EXPECT_EQ(YesNoBoxes(), 1u);
    const auto dialogs = backend_.FileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].request.defaultExtension, u"MAC");
    EXPECT_EQ(dialogs[0].request.filter, u"Macro File (*.Mac)|*.mac|All Files (*.*)|*.*||");
}

// The question comes once the file is read (after its description) and names the file, the
// controller and the slot; No writes nothing and says nothing was written.
TEST_F(ConsoleTest, MacroWriteAsksAfterTheFileAndNoLeavesTheSlot) {
    // The description box takes the Ok, and the question after it takes the No.
    VirtualController& controller = AddController();
    WriteBytes("in.mac", MacFile(MacroImagePattern(4)));
    backend_.QueueBoxAnswer(platform::BoxResult::Ok);  // the description
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"42"));
        backend_.QueueFileAnswer(PathIn("in.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
    });
    const auto boxes = backend_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].request.text.rfind(u"Macro Name: ", 0), 0u);
    EXPECT_EQ(boxes[1].request.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(boxes[1].request.text,
              u"寫入巨集檔至滑鼠: 以檔案 " + PathIn("in.mac") +
                  u" 的巨集覆寫 [0]: Ostrel Gaming Mouse 的巨集 42.\n\n要繼續嗎?");
    EXPECT_TRUE(controller.Log().LargeSets(0x04).empty());
    // The slot still reads erased: every byte 0xFF.
    EXPECT_EQ(controller.Macro(42), Bytes(kMacroBytes, 0xFF));
}

struct BadMacCase {
    const char* name;
    Bytes file;
    std::u16string message;
    // Whether the description box comes before the refusal. It is false in every case listed here.
    bool described;
};

class BadMacroFiles : public ConsoleTest, public ::testing::WithParamInterface<BadMacCase> {};

TEST_P(BadMacroFiles, AreRefusedWithNothingSent) {
    const BadMacCase& c = GetParam();
    VirtualController& controller = AddController();
    WriteBytes("bad.mac", c.file);
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"1"));
        controller.Log().Clear();
        backend_.QueueFileAnswer(PathIn("bad.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
    });
    // AnySet is empty: no slot command and no report go out for a refused file.
    EXPECT_TRUE(controller.Log().Of(TransferKind::AnySet).empty());
    EXPECT_EQ(MessagesWithout(u"Macro Name: "), std::vector<std::u16string>{c.message});
    EXPECT_EQ(Messages().size(), c.described ? 2u : 1u);
    EXPECT_EQ(controller.Macro(1), Bytes(kMacroBytes, 0xFF));
}

// Writes the length into header bytes 3 and 4, low byte first. 2049 becomes 0x01 0x08, and 100
// becomes 0x64 0x00.
Bytes WithBodyLength(Bytes file, uint16_t length) {
    file[3] = static_cast<uint8_t>(length & 0xFF);
    file[4] = static_cast<uint8_t>(length >> 8);
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadMacroFiles,
    ::testing::Values(BadMacCase{"WrongMarker",
                                 [] {
                                     Bytes f = MacFile(MacroImagePattern(1));
                                     // Only the first header byte is changed, and that alone is
                                     // refused with kBadMacroFormat.
                                     f[0] = 0x45;
                                     return f;
                                 }(),
                                 std::u16string(kBadMacroFormat), false},
                      BadMacCase{"WrongVersion",
                                 [] {
                                     Bytes f = MacFile(MacroImagePattern(1));
                                     // Version 2 is refused, while 0x01 and 0xA1 pass in the other
                                     // tests.
                                     f[2] = 0x02;
                                     return f;
                                 }(),
                                 std::u16string(kBadMacroFormat), false},
                      BadMacCase{"Empty", {}, std::u16string(kBadMacroFormat), false},
                      BadMacCase{"TooLong", WithBodyLength(MacFile(MacroImagePattern(1)), 2049),
                                 std::u16string(kBadMacroFormat), false},
                      BadMacCase{"TooShort", WithBodyLength(MacFile(MacroImagePattern(1)), 100),
                                 std::u16string(kBadMacroFormat), false},
                      BadMacCase{"BodyMissing",
                                 [] {
                                     Bytes f = MacFile(MacroImagePattern(1));
                                     // 109 bytes are 9 header bytes and 100 body bytes while the
                                     // header still says 2048. The header passes, and the load
                                     // fails with kBadMacroLoad instead of the format message.
                                     f.resize(109);
                                     return f;
                                 }(),
                                 std::u16string(kBadMacroLoad), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The missing file is named with its full path, and nothing is sent.
TEST_F(ConsoleTest, MissingMacroFileIsNamed) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"1"));
        backend_.QueueFileAnswer(PathIn("none.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
    });
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"File Not Found: " + PathIn("none.mac")});
    EXPECT_TRUE(controller.Log().LargeSets(0x04).empty());
}

TEST_F(ConsoleTest, RefusedOrUnaddressedMacroWriteIsReported) {
    VirtualController& controller = AddController();
    WriteBytes("in.mac", MacFile(MacroImagePattern(3)));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"5"));
        // The one write that passes the slot check is refused and reported with kMacroWriteFailed.
        controller.FailNext(TransferKind::LargeSet, 1);
        backend_.QueueFileAnswer(PathIn("in.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
        // Each of these texts is refused before a file dialog opens, so only the first click opens
        // one.
        for (const char16_t* slot : {u"abc", u"256", u"-1", u""}) {
            ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, slot));
            ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
        }
    });
    // A box that names no slot is refused before the file is chosen; an empty one is no slot 0.
    EXPECT_EQ(
        MessagesWithout(u"Macro Name: "),
        (std::vector<std::u16string>{std::u16string(kMacroWriteFailed), SlotRefused(u"abc"),
                                     SlotRefused(u"256"), SlotRefused(u"-1"), SlotRefused(u"")}));
    EXPECT_EQ(backend_.FileDialogs().size(), 1u);
    // The empty text is not read as slot 0, and the refused write leaves slot 5 erased.
    EXPECT_EQ(controller.Macro(0), Bytes(kMacroBytes, 0xFF));
    EXPECT_EQ(controller.Macro(5), Bytes(kMacroBytes, 0xFF));
    EXPECT_EQ(controller.Log().LargeSets(0x04).size(), 1u);
}

// A .Mac file that cannot be written is said before the slot is read.
TEST_F(ConsoleTest, MacroReadIntoAFolderThatCannotBeWrittenReadsNothing) {
    // The folder is checked before any transfer: the log stays empty of every kind, and the
    // message names the folder, not the file.
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"3"));
        controller.Log().Clear();
        backend_.QueueFileAnswer(PathIn("missing/out"));
        ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
    });
    EXPECT_EQ(Messages(),
              std::vector<std::u16string>{u"無法在此資料夾寫入檔案: " + PathIn("missing")});
    EXPECT_TRUE(controller.Log().Of(TransferKind::Any).empty()) << Describe(controller.Log().All());
}

// Ten gets with no answer end with kMacroReadFailed, and keep.mac keeps its old three bytes.
TEST_F(ConsoleTest, FailedMacroReadLeavesTheFileWhole) {
    VirtualController& controller = AddController();
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes("keep.mac", old);
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"2"));
        controller.AnswerNothing(VirtualController::kForever, TransferKind::LargeGet);
        backend_.QueueFileAnswer(PathIn("keep.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
        // Faults are cleared so the slot checks below are shown to refuse on their own, with no
        // gets added to the ten.
        controller.ClearFaults();
        for (const char16_t* slot : {u"abc", u"256"}) {
            ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, slot));
            ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
        }
    });
    EXPECT_EQ(ReadFile(folder_ / "keep.mac"), old);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{std::u16string(kMacroReadFailed),
                                                       SlotRefused(u"abc"), SlotRefused(u"256")}));
    EXPECT_EQ(backend_.FileDialogs().size(), 1u);
    EXPECT_EQ(controller.Log().Of(TransferKind::LargeGet).size(), 10u);
}

// A slot box whose number does not fit is refused in both directions, never read as another
// slot: nothing reaches the controller and no file is written.
TEST_F(ConsoleTest, SlotTextsThatDoNotFitNameNoSlot) {
    VirtualController& controller = AddController();
    WriteBytes("in.mac", MacFile(MacroImagePattern(4)));
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes("keep.mac", old);
    // Two numbers; a number followed by a separator; 11 characters, of which the 9 that the box
    // reads are slot 1; a slot beyond 32 bits.
    const std::vector<std::u16string> slots = {u"1 2", u"0x3,0x2", u"2 ", u"0x0000001ff",
                                               u"0x1000000002"};
    Session([&](HeadlessWindow& window) {
        controller.Log().Clear();
        for (const std::u16string& slot : slots) {
            ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, slot));
            ASSERT_TRUE(window.Click(ids::kMacroToDeviceButton));
            ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
        }
    });
    EXPECT_TRUE(controller.Log().Of(TransferKind::AnySet).empty());
    EXPECT_TRUE(controller.Log().Of(TransferKind::LargeGet).empty());
    // Slots 0 to 3 are the ones these texts could be misread as, among them slot 1 and the low
    // bits of the 33-bit number.
    for (unsigned slot : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(controller.Macro(slot), Bytes(kMacroBytes, 0xFF)) << slot;
    }
    EXPECT_EQ(ReadFile(folder_ / "keep.mac"), old);
    std::vector<std::u16string> expected;
    for (const std::u16string& slot : slots) {
        expected.push_back(SlotRefused(slot));
        // One refusal for the write button and one for the read button, in that order for every
        // text.
        expected.push_back(SlotRefused(slot));
    }
    EXPECT_EQ(Messages(), expected);
    EXPECT_TRUE(backend_.FileDialogs().empty()) << "a file chosen for no slot";
}

struct MacroPauseCase {
    const char* name;
    int button;
    uint8_t direction;  // byte 4 of the slot command
    // Whether the slot command is for writing (0x01) or reading (0x00).
    TransferKind report;
    // The least time from the slot command to the report.
    Millis pause;  // from the slot command to the report
    // What the window says when the transfer is done, before the file's path.
    std::u16string done;
    const char* file;
};

class MacroPauses : public ConsoleTest, public ::testing::WithParamInterface<MacroPauseCase> {};

// The controller needs its time to switch slots: the report follows the slot command only after
// the pause.
TEST_P(MacroPauses, ReportFollowsTheSlotCommandAfterThePause) {
    const MacroPauseCase& c = GetParam();
    VirtualController& controller = AddController();
    // Slot 7 holds a macro, so the read saves without the extra empty-slot message and leaves only
    // the done message.
    controller.SetMacro(7, MacroImagePattern(6));  // a slot that holds a macro
    WriteBytes("in.mac", MacFile(MacroImagePattern(5)));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"7"));
        backend_.QueueFileAnswer(PathIn(c.button == ids::kMacroToDeviceButton ? "in.mac" : "out"));
        ASSERT_TRUE(window.Click(c.button));
    });
    // The slot command carries slot 7 and then the direction byte, and exactly one goes out.
    const auto slotCommands = CommandsOf(controller, {0x00, 0xC4, 0x0B, 0x07, c.direction});
    ASSERT_EQ(slotCommands.size(), 1u);
    std::vector<emulator::TransferRecord> reports;
    for (const auto& record : controller.Log().Of(c.report)) {
        // A set carries the macro id in byte 0. A get's answer carries it in byte 1, after the
        // 0xB0.
        if (record.bytes.size() > 1 && (record.bytes[0] == 0x04 || record.bytes[1] == 0x04))
            reports.push_back(record);
    }
    ASSERT_EQ(reports.size(), 1u) << Describe(controller.Log().All());
    // At least 200 ms before a write's report, and at least 100 ms before a read's.
    EXPECT_GE(reports[0].time - slotCommands[0].time, c.pause);
    EXPECT_EQ(MessagesWithout(u"Macro Name: "),
              std::vector<std::u16string>{c.done + PathIn(c.file)});
}

INSTANTIATE_TEST_SUITE_P(Directions, MacroPauses,
                         ::testing::Values(MacroPauseCase{"Write", ids::kMacroToDeviceButton, 0x01,
                                                          TransferKind::LargeSet, Millis(200),
                                                          u"巨集已寫入滑鼠: 巨集 7, 檔案 ",
                                                          "in.mac"},
                                           MacroPauseCase{"Read", ids::kMacroFromDeviceButton, 0x00,
                                                          TransferKind::LargeGet, Millis(100),
                                                          u"巨集已存檔: 巨集 7, 檔案 ", "out.MAC"}),
                         [](const auto& info) { return std::string(info.param.name); });

// For macros, slot 255 is one slot read like any other, not the sixteen sectors it means for
// report 0x0A.
TEST_F(ConsoleTest, SlotTwoFiftyFiveIsAMacroSlot) {
    VirtualController& controller = AddController();
    const Bytes image = MacroImagePattern(9);
    controller.SetMacro(255, image);
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"255"));
        backend_.QueueFileAnswer(PathIn("slot255.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
    });
    EXPECT_EQ(ReadFile(folder_ / "slot255.mac"), MacFile(image));
}

// An erased slot is reported as empty and then saved anyway: a 9-byte header followed by 2048
// bytes of 0xFF.
TEST_F(ConsoleTest, AnEmptySlotReadsAsEmptyAndIsSavedAsItIs) {
    AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMacroSlotEdit, u"3"));
        backend_.QueueFileAnswer(PathIn("empty.mac"));
        ASSERT_TRUE(window.Click(ids::kMacroFromDeviceButton));
    });
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{u"巨集是空的 (全部 0xFF): 巨集 3",
                                           u"巨集已存檔: 巨集 3, 檔案 " + PathIn("empty.mac")}));
    EXPECT_EQ(ReadFile(folder_ / "empty.mac"), MacFile(Bytes(kMacroBytes, 0xFF)));
}

}  // namespace
}  // namespace e2e
