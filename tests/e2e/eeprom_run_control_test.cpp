// The long EEPROM runs as an engineer follows them in the engineering window: the line under the
// progress bar (the address in hand, the records done, the seconds left), "停止" between two
// bytes with what it leaves behind, and the verify report of every differing address with its
// "Save…".
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eeprom_fixture.h"
#include "platform/text.h"

namespace e2e {
namespace {

// The virtual controller's EEPROM size. The "/ 8192" totals in the messages and the 2 + 3 * 8192
// bytes of a saved image both follow from it.
constexpr std::size_t kEepromBytes = 8192;

// What the line under the progress bar says, read back from its text.
struct RunState {
    // The address is read as hexadecimal. The counts and the seconds are read as decimal. All four
    // are copied exactly as the line shows them.
    long address = 0;
    long done = 0;
    long total = 0;
    long secondsLeft = 0;
};

// Reads a number at `at` (hexadecimal after "0x"); moves `at` past it.
std::optional<long> NumberAt(std::u16string_view text, std::size_t& at, int base) {
    // The value builds up digit by digit from zero while `at` walks forward. On a failure `at` is
    // left at the first character that was not a digit.
    long value = 0;
    const std::size_t start = at;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at];
        // -1 marks a non-digit. Upper-case A to F are not digits here, so a hex number such as
        // "0x1FF" stops at the F, and the Skip that follows fails.
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        if (digit < 0)
            break;
        value = value * base + digit;
    }
    // An empty number returns nothing rather than 0. For example, "0x:" is rejected at the colon.
    if (at == start)
        return std::nullopt;
    return value;
}

// Expects `piece` at `at` and moves past it.
bool Skip(std::u16string_view text, std::size_t& at, std::u16string_view piece) {
    // substr clamps at the end of the text, so a piece that runs past the end compares unequal.
    // `at` only moves on a match.
    if (text.substr(at, piece.size()) != piece)
        return false;
    at += piece.size();
    return true;
}

// "位址 0x1ff: 512 / 8192, 約剩 245 秒"
std::optional<RunState> ParseRunState(std::u16string_view text) {
    // Tracing the example: address 0x1ff gives 511, then done 512, total 8192 and 245 seconds,
    // each read after its separator is skipped.
    std::size_t at = 0;
    RunState state;
    if (!Skip(text, at, u"位址 0x"))
        return std::nullopt;
    const auto address = NumberAt(text, at, 16);
    if (!address || !Skip(text, at, u": "))
        return std::nullopt;
    const auto done = NumberAt(text, at, 10);
    if (!done || !Skip(text, at, u" / "))
        return std::nullopt;
    const auto total = NumberAt(text, at, 10);
    if (!total || !Skip(text, at, u", 約剩 "))
        return std::nullopt;
    const auto seconds = NumberAt(text, at, 10);
    // The whole text must be used up, so trailing characters fail. An empty line, as shown when no
    // run is going, already fails at the first Skip.
    if (!seconds || !Skip(text, at, u" 秒") || at != text.size())
        return std::nullopt;
    return RunState{*address, *done, *total, *seconds};
}

class EepromRunControlTest : public EepromWindowTest {
  protected:
    // Returns nothing when the line is empty or not in the parsed form. That lets a test tell "no
    // run shown" apart from a real reading.
    std::optional<RunState> ShownRunState() {
        return ParseRunState(Control(ids::kRunStateText).text);
    }
    // Writes the controller took and the EEPROM bytes it holds are those of the first `count`
    // records of `image`, and the old bytes after them.
    static ::testing::AssertionResult WrittenUpTo(const VirtualController& controller,
                                                  const Bytes& image, const Bytes& before,
                                                  std::size_t count) {
        // Every address is checked. `image` and `before` must be at least as long as the EEPROM.
        // Example: with count 3, addresses 0 to 2 must hold image bytes and every address from 3
        // on must hold its old byte.
        const Bytes eeprom = controller.Eeprom();
        for (std::size_t i = 0; i < eeprom.size(); ++i) {
            const uint8_t expected = i < count ? image[i] : before[i];
            if (eeprom[i] != expected)
                return ::testing::AssertionFailure()
                       << "address " << i << " holds " << int(eeprom[i]) << ", expected "
                       << int(expected) << " (" << count << " written)";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(EepromRunControlTest, TheLineUnderTheBarFollowsTheBurnAndItsTimeLeftComesTrue) {
    VirtualController& controller = AddController();
    const Bytes image = PatternImage(kEepromBytes, 5);
    backend_.QueueFileAnswer(WriteImageDat("image.Dat", image));
    Session([&](HeadlessWindow& window) {
        EXPECT_FALSE(Control(ids::kStopRunButton).enabled) << "停止 with no run";
        EXPECT_EQ(Control(ids::kRunStateText).text, u"");
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        // Twenty virtual seconds land partway through an 8192-byte burn, so the line shows a run
        // that is still going.
        window.RunFor(Millis(20'000));
        const std::optional<RunState> state = ShownRunState();
        ASSERT_TRUE(state) << platform::ToUtf8(Control(ids::kRunStateText).text);
        // The records done are the bytes the controller took; the address in hand the next.
        EXPECT_EQ(static_cast<std::size_t>(state->done), EepromWrites(controller));
        // The image's records run from address 0 upward, one per address, so the next address
        // always equals the number of records done.
        EXPECT_EQ(state->address, state->done);
        EXPECT_EQ(state->total, static_cast<long>(kEepromBytes));
        EXPECT_TRUE(Control(ids::kStopRunButton).enabled);
        EXPECT_FALSE(Control(ids::kVerifyButton).enabled) << "a device command during the run";
        // The time left, said now, is the time the burn takes to its end, within a second.
        const Millis saidAt = backend_.Now();
        FinishRuns(window);
        const auto took = std::chrono::duration_cast<Millis>(backend_.Now() - saidAt).count();
        // Example: with 245 seconds left, the rest of the burn must take more than 243900 ms and
        // at most 245000 ms.
        EXPECT_LE(took, state->secondsLeft * 1000);
        EXPECT_GT(took, (state->secondsLeft - 1) * 1000 - 100);
        EXPECT_EQ(Control(ids::kRunStateText).text, u"") << "the line outlived the run";
        EXPECT_FALSE(Control(ids::kStopRunButton).enabled);
    });
    // This check comes after Session, once the burn has run to its end and Exit was pressed.
    EXPECT_EQ(controller.Eeprom(), image);
}

TEST_F(EepromRunControlTest, StopEndsABurnBetweenTwoBytesAndSaysWhere) {
    VirtualController& controller = AddController();
    const Bytes before = controller.Eeprom();
    const Bytes image = PatternImage(kEepromBytes, 9);
    backend_.QueueFileAnswer(WriteImageDat("image.Dat", image));
    std::size_t written = 0;
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        // Three seconds is enough for more than ten writes but not for the whole EEPROM. The
        // checks after Session test both bounds.
        window.RunFor(Millis(3'000));
        ASSERT_TRUE(window.Click(ids::kStopRunButton));
        // The count is taken right at the stop. The extra five seconds that follow show that it
        // never grows.
        written = EepromWrites(controller);
        // Nothing more is written once stopped, and the other commands come back.
        window.RunFor(Millis(5'000));
        EXPECT_EQ(EepromWrites(controller), written);
        EXPECT_FALSE(window.TimerRunning(timer_ids::kBurnStep));
        EXPECT_TRUE(Control(ids::kVerifyButton).enabled);
        EXPECT_FALSE(Control(ids::kStopRunButton).enabled);
    });
    ASSERT_GT(written, 10u);
    ASSERT_LT(written, kEepromBytes);
    // Records are written in address order from 0, so exactly the first `written` addresses hold
    // the new image.
    EXPECT_TRUE(WrittenUpTo(controller, image, before, written));
    // Because the burn starts at address 0, the count written is also the address where it
    // stopped. The message shows that number once in hex and once in decimal.
    const std::u16string count = platform::DecimalText(static_cast<int64_t>(written));
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{
                  u"燒錄已停止於位址 " + platform::HexText(static_cast<uint32_t>(written)) +
                  u": 已寫入 " + count + u" / 8192 筆, 其餘位址保持原值."}));
}

TEST_F(EepromRunControlTest, StopEndsAnEraseAndSaysSo) {
    VirtualController& controller = AddController();
    const Bytes before = controller.Eeprom();
    Session([&](HeadlessWindow& window) {
        // The range 0x100 to 0x1ff includes both ends, which makes the 256 records in the message.
        ASSERT_TRUE(window.TypeText(ids::kEraseStartEdit, u"0x100"));
        ASSERT_TRUE(window.TypeText(ids::kEraseEndEdit, u"0x1ff"));
        ASSERT_TRUE(window.Click(ids::kEraseButton));
        window.RunFor(Millis(1'000));
        // The stop comes inside the session. Session then waits until the run timers are idle
        // before Exit.
        ASSERT_TRUE(window.Click(ids::kStopRunButton));
    });
    // Only writes the controller accepted are counted. There is one per erased byte.
    const std::vector<int> addresses = WrittenAddresses(controller);
    ASSERT_FALSE(addresses.empty());
    ASSERT_LT(addresses.size(), 0x100u);
    const Bytes eeprom = controller.Eeprom();
    for (std::size_t a = 0; a < eeprom.size(); ++a) {
        // The erased bytes must be contiguous from 0x100, set to 0xFF, one per accepted write.
        // Every other byte keeps its old value.
        const bool erased = a >= 0x100 && a < 0x100 + addresses.size();
        ASSERT_EQ(eeprom[a], erased ? 0xFF : before[a]) << a;
    }
    // The address after the last erased one is where the message says the erase stopped.
    const auto next = static_cast<uint32_t>(0x100 + addresses.size());
    EXPECT_EQ(
        Messages(),
        (std::vector<std::u16string>{u"清除已停止於位址 " + platform::HexText(next) + u": 已寫入 " +
                                     platform::DecimalText(static_cast<int64_t>(addresses.size())) +
                                     u" / 256 筆, 其餘位址保持原值."}));
}

// A read that is stopped saves nothing (no save dialog, no file), and the next read saves a
// whole image.
TEST_F(EepromRunControlTest, AStoppedReadLeavesNoFileAndTheNextReadSavesAWholeOne) {
    VirtualController& controller = AddController();
    const auto saved = PathIn("saved.Dat");
    // This answer is queued for a save dialog. The stopped read must not use it, and the second
    // read takes it.
    backend_.QueueFileAnswer(saved);
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kSaveEepromButton));
        window.RunFor(Millis(2'000));
        const std::optional<RunState> state = ShownRunState();
        ASSERT_TRUE(state);
        ASSERT_TRUE(window.Click(ids::kStopRunButton));
        EXPECT_TRUE(backend_.FileDialogs().empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 0);
        // No RunFor lies between reading the line and the click, so the count read then is the
        // count the stop message reports.
        const std::u16string count = platform::DecimalText(state->done);
        EXPECT_EQ(Messages(),
                  (std::vector<std::u16string>{
                      u"讀取已停止於位址 " + platform::HexText(static_cast<uint32_t>(state->done)) +
                      u": 已讀取 " + count + u" / 8192 位元組, 未存檔."}));
        ClickAndFinish(window, ids::kSaveEepromButton);
    });
    const Bytes dat = ReadFile(saved);
    // Two count bytes, then three bytes (address low, address high, value) for each of the 8192
    // records.
    ASSERT_EQ(dat.size(), 2 + 3 * kEepromBytes);
    for (std::size_t i = 0; i < kEepromBytes; ++i) {
        // Record i starts at 2 + 3 * i, so its value byte sits at 4 + 3 * i.
        ASSERT_EQ(dat[4 + 3 * i], controller.Eeprom()[i]) << i;
    }
}

TEST_F(EepromRunControlTest, AStoppedVerifyTellsHowFarItCameAndReportsWhatDifferedSoFar) {
    VirtualController& controller = AddController();
    // Address 2 now holds 0x44 while its record says 0x45. That is the only difference reachable
    // within the first second.
    controller.SetEepromByte(0x02, 0x44);
    std::vector<DatRecord> records;
    for (uint16_t a = 0; a < 2000; ++a) records.push_back({a, controller.Eeprom()[a]});
    records[2].value = 0x45;
    // Address 1999 differs too, but it lies far beyond what one second of verify reaches. So the
    // report holds only one difference.
    records[1999].value ^= 0xFF;  // never reached
    backend_.QueueFileAnswer(WriteDat("verify.Dat", records));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kVerifyButton));
        window.RunFor(Millis(1'000));
        ASSERT_TRUE(window.Click(ids::kStopRunButton));
    });
    const std::vector<std::u16string> messages = Messages();
    // Two boxes: the stop message first, then the report of what differed so far.
    ASSERT_EQ(messages.size(), 2u);
    const std::u16string_view start = u"驗證已停止於位址 0x";
    ASSERT_TRUE(messages[0].starts_with(start)) << platform::ToUtf8(messages[0]);
    EXPECT_TRUE(messages[0].ends_with(u" / 2000 筆, 不同 1 筆.")) << platform::ToUtf8(messages[0]);
    EXPECT_EQ(messages[1],
              u"-------------------[ Error Count=1 ]-------------------\n"
              u"位址     檔案   讀出\n"
              u"0x002    0x45   0x44\n");
}

// 320 differing addresses: the report holds every one of them with both values, in a scrolling
// view that is never cut, and "Save…" writes it to the file the user names.
TEST_F(EepromRunControlTest, TheVerifyReportHoldsEveryAddressAndSavesItAsText) {
    VirtualController& controller = AddController();
    std::vector<DatRecord> records;
    for (uint16_t a = 0x200; a < 0x200 + 320; ++a) {
        // XOR with 0x5A changes every byte, so all 320 addresses differ.
        records.push_back({a, static_cast<uint8_t>(controller.Eeprom()[a] ^ 0x5A)});
    }
    backend_.QueueFileAnswer(WriteDat("verify.Dat", records));
    const auto reportPath = PathIn("report");  // the dialog adds ".txt"
    // The report box is answered Save, and then the save dialog receives the path.
    backend_.QueueBoxAnswer(platform::BoxResult::Save);
    backend_.QueueFileAnswer(reportPath);
    Session([&](HeadlessWindow& window) { ClickAndFinish(window, ids::kVerifyButton); });

    const auto boxes = Boxes();
    // Two boxes: the report itself and the confirmation that the file was written.
    ASSERT_EQ(boxes.size(), 2u);
    const auto& report = boxes[0].request;
    EXPECT_TRUE(report.scrolling);
    EXPECT_TRUE(report.offersSave);
    EXPECT_EQ(report.icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes[0].answer, platform::BoxResult::Save);
    EXPECT_GT(report.text.size(), 2047u) << "long enough to have been cut before";
    // 320 report lines plus the two header lines, each ending in '\n'.
    EXPECT_EQ(std::count(report.text.begin(), report.text.end(), u'\n'), 320 + 2);
    for (const DatRecord& record : records) {
        // A '\n' on both sides makes this match a whole line, so a line that was cut short cannot
        // pass.
        const std::u16string line = u"\n0x" + platform::HexDigits(record.address) + u"    0x" +
                                    platform::HexDigits(record.value, 2) + u"   0x" +
                                    platform::HexDigits(controller.Eeprom()[record.address], 2) +
                                    u"\n";
        ASSERT_NE(report.text.find(line), std::u16string::npos) << record.address;
    }
    // The first file dialog chose verify.Dat. The second saved the report.
    ASSERT_EQ(backend_.FileDialogs().size(), 2u);
    EXPECT_EQ(backend_.FileDialogs()[1].request.kind, platform::ui::FileDialogKind::Save);
    EXPECT_EQ(boxes[1].request.text, u"已寫入檔案:\n" + reportPath + u".txt");
    // The file holds the report as shown, in UTF-8 with CR LF line ends.
    std::string expected;
    // Each LF gets a CR before it. That is the CR LF form the saved file must hold byte for byte.
    for (char c : platform::ToUtf8(report.text)) {
        if (c == '\n')
            expected += '\r';
        expected += c;
    }
    const Bytes file = ReadFile(folder_ / "report.txt");
    EXPECT_EQ(std::string(file.begin(), file.end()), expected);
}

TEST_F(EepromRunControlTest, AReportNotSavedWritesNoFile) {
    VirtualController& controller = AddController();
    backend_.QueueFileAnswer(
        WriteDat("verify.Dat", {{0x40, static_cast<uint8_t>(controller.Eeprom()[0x40] ^ 1)}}));
    backend_.QueueBoxAnswer(platform::BoxResult::Save);
    // nullopt is the answer for a cancelled save dialog.
    backend_.QueueFileAnswer(std::nullopt);  // the user cancels the save dialog
    Session([&](HeadlessWindow& window) { ClickAndFinish(window, ids::kVerifyButton); });
    // The report comes back and OK closes it.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The second box repeats the report's text and is closed with OK.
    EXPECT_EQ(boxes[1].request.text, boxes[0].request.text);
    EXPECT_EQ(boxes[1].answer, platform::BoxResult::Ok);
    // Only the verify.Dat file the test wrote remains in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

// A report file that cannot be written loses nothing of a verify of minutes: the folder is named,
// the report comes back, and a second Save writes it.
TEST_F(EepromRunControlTest, AReportWhoseFileCannotBeWrittenCanBeSavedElsewhere) {
    VirtualController& controller = AddController();
    backend_.QueueFileAnswer(
        WriteDat("verify.Dat", {{0x40, static_cast<uint8_t>(controller.Eeprom()[0x40] ^ 1)}}));
    backend_.QueueBoxAnswer(platform::BoxResult::Save);
    // The "missing" subfolder is never created, so writing the report there fails.
    backend_.QueueFileAnswer(PathIn("missing/report"));
    // The queued answers are used in order: Save, the bad path, OK for the error, Save again, then
    // the good path.
    backend_.QueueBoxAnswer(platform::BoxResult::Ok);  // the message
    backend_.QueueBoxAnswer(platform::BoxResult::Save);
    backend_.QueueFileAnswer(PathIn("report"));
    Session([&](HeadlessWindow& window) { ClickAndFinish(window, ids::kVerifyButton); });
    const auto texts = BoxTexts();
    // Four boxes: the report, the folder error, the report again, and the written confirmation.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], u"無法在此資料夾寫入檔案: " + PathIn("missing"));
    EXPECT_EQ(texts[2], texts[0]);
    EXPECT_EQ(texts[3], u"已寫入檔案:\n" + PathIn("report.txt"));
    const Bytes file = ReadFile(folder_ / "report.txt");
    // The saved text holds the line for address 0x40, preceded by CR LF.
    EXPECT_NE(std::string(file.begin(), file.end()).find("\r\n0x040    0x"), std::string::npos);
}

// ---- The questions, once the facts are known --------------------------------------------------

class EepromQuestions : public EepromRunControlTest {
  protected:
    // The device list's line of the controller, as the window shows it.
    std::u16string ControllerLine() {
        // Returns an empty line when the list is empty. The find at the start of the burn test
        // then fails with its message.
        const auto& items = Control(ids::kDeviceList).items;
        return items.empty() ? std::u16string() : items.front();
    }
    std::vector<platform::ui::headless::RecordedBox> Questions() const {
        std::vector<platform::ui::headless::RecordedBox> questions;
        for (const auto& box : backend_.Boxes()) {
            // Only Yes/No boxes are kept here, which is the complement of what Messages keeps.
            if (box.request.buttons == platform::BoxButtons::YesNo)
                questions.push_back(box);
        }
        return questions;
    }
};

TEST_F(EepromQuestions, TheBurnAsksAfterTheFileIsChosenNamingItTheRangeAndTheController) {
    VirtualController& controller = AddController();
    // The records are out of order on purpose. The question must still name the range from the
    // lowest to the highest address, 0x10 to 0x30.
    const auto dat = WriteDat("three.Dat", {{0x30, 1}, {0x10, 2}, {0x11, 3}});
    backend_.QueueFileAnswer(dat);
    // Answering No must stop the burn before any write, with no message shown afterwards.
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    std::u16string line;
    Session([&](HeadlessWindow& window) {
        line = ControllerLine();
        ClickAndFinish(window, ids::kBurnButton);
    });
    ASSERT_NE(line.find(u"]: "), std::u16string::npos) << "no controller in the list";
    const auto questions = Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].request.text, u"燒錄: 將檔案 " + dat + u" 的 3 筆記錄寫入 " + line +
                                             u" 的 EEPROM, 位址 0x10 - 0x30.\n\n要繼續嗎?");
    ASSERT_EQ(backend_.FileDialogs().size(), 1u) << "the file is chosen before the question";
    EXPECT_EQ(EepromWrites(controller), 0u) << "written after No";
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EepromQuestions, TheEraseNamesTheRangeTheEmptyBoxesResolveTo) {
    VirtualController& controller = AddController();
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    std::u16string line;
    Session([&](HeadlessWindow& window) {
        line = ControllerLine();
        // An empty start and an end of "0" must resolve to the whole EEPROM, 0x0 to 0x1fff, as the
        // question shows.
        ASSERT_TRUE(window.TypeText(ids::kEraseStartEdit, u""));
        ASSERT_TRUE(window.TypeText(ids::kEraseEndEdit, u"0"));
        ClickAndFinish(window, ids::kEraseButton);
    });
    const auto questions = Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].request.text,
              u"清除: 將 " + line +
                  u" 的 EEPROM 位址 0x0 - 0x1fff (8192 個位元組) 寫為 0xFF.\n\n要繼續嗎?");
    EXPECT_EQ(EepromWrites(controller), 0u);
}

TEST_F(EepromQuestions, TheQuickEraseNamesTheAddressesOfTheLastBurn) {
    VirtualController& controller = AddController();
    backend_.QueueFileAnswer(WriteDat("two.Dat", {{0x21, 0x12}, {0x20, 0x34}}));
    std::u16string line;
    Session([&](HeadlessWindow& window) {
        line = ControllerLine();
        ClickAndFinish(window, ids::kBurnButton);
        // The No is queued only after the burn, so it answers the quick erase's question.
        backend_.QueueBoxAnswer(platform::BoxResult::No);
        ClickAndFinish(window, ids::kQuickEraseButton);
    });
    const auto questions = Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].request.text,
              u"簡易清除: 將 " + line +
                  u" 的 EEPROM 中上次燒錄的 2 個位址 (0x20 - 0x21) 寫為 0xFF.\n\n要繼續嗎?");
    // Only the burn's two writes appear, in file order. The quick erase wrote nothing after No.
    EXPECT_EQ(WrittenAddresses(controller), (std::vector<int>{0x21, 0x20}));
}

}  // namespace
}  // namespace e2e
