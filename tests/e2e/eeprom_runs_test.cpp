// "燒錄", "驗證", "存檔", "Tovik存檔", "清除" and "簡易清除" through the engineering window against
// the virtual controller: the bytes that reach its EEPROM, the timer periods, the progress bar,
// every message, and the runs' own lists.
#include "eeprom_tools/eeprom_runs.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eeprom_fixture.h"
#include "platform/files.h"

namespace e2e {
namespace {

// Timer period the window uses for the burn and verify steps on the default controller. The burn
// test also bounds every gap between two writes to less than this plus 40 ms.
constexpr Millis kSlowChipStep{60};  // 0x3301
// Whole EEPROM size for the full-image tests. The erase refusal message caps addresses at 0x1fff,
// the last of these 8192 bytes.
constexpr std::size_t kEepromBytes = 8192;

// Pulls the value bytes out of a .Dat file. After a 2-byte header, each record is 3 bytes: low
// address, high address, value. The value of record i therefore sits at 2 + 3*i + 2. For a 5-byte
// file (header plus one record), i=2 passes 4 < 5 and takes dat[4]. A trailing partial record
// fails the test and is dropped. Values are appended in file order and are not placed by address.
Bytes ImageFromDat(const Bytes& dat) {
    Bytes image;
    for (std::size_t i = 2; i + 2 < dat.size(); i += 3) image.push_back(dat[i + 2]);
    return image;
}

// Empty subclass, so these tests share EepromWindowTest's controller, backend, session and message
// helpers under their own suite name.
class EepromRunsTest : public EepromWindowTest {};

// Two file answers are queued, one for each burn click. The save click made during the burn must
// not take a dialog; the count of two dialogs at the end checks this.
TEST_F(EepromRunsTest, BurnWritesTheImageOneByteATickAndARepeatedBurnSendsNothing) {
    VirtualController& controller = AddController();
    const Bytes image = PatternImage(kEepromBytes, 3);
    const auto dat = WriteImageDat("image.Dat", image);
    backend_.QueueFileAnswer(dat);
    backend_.QueueFileAnswer(dat);
    Session([&](HeadlessWindow& window) {
        // No burn has run yet, so there are no addresses for 簡易清除 and its button starts disabled.
        // After the burn it is enabled, as checked below.
        EXPECT_FALSE(Control(ids::kQuickEraseButton).enabled);
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        // The step timer is already armed at the slow-chip period when the click returns.
        EXPECT_EQ(window.TimerPeriod(timer_ids::kBurnStep), kSlowChipStep);
        // One byte per tick, each tick a full period after the step before it ended.
        window.RunFor(Millis(1000));
        // Each recorded command carries its time, which lets the gaps between consecutive writes
        // be measured. At least five writes are needed so there are several gaps to check.
        const auto writes = CommandsOf(controller, kEepromWrite);
        ASSERT_GE(writes.size(), 5u);
        for (std::size_t i = 1; i < writes.size(); ++i) {
            EXPECT_GE(writes[i].time - writes[i - 1].time, kSlowChipStep) << i;
            // The next step is timed from the end of the previous one, so a gap is never shorter
            // than the period. The step's own work adds less than 40 ms.
            EXPECT_LT(writes[i].time - writes[i - 1].time, kSlowChipStep + Millis(40)) << i;
        }
        // Nothing else reaches the controller while the burn runs.
        EXPECT_FALSE(window.Click(ids::kSaveEepromButton));
        window.DeliverCommand(ids::kSaveEepromButton, platform::ui::Notification::Clicked);
        // Drains the remaining steps of the 8192-byte burn.
        FinishRuns(window);
        EXPECT_EQ(controller.Eeprom(), image);
        EXPECT_EQ(EepromWrites(controller), kEepromBytes);
        // Both the bar's upper bound and its final position equal the byte count.
        EXPECT_EQ(Control(ids::kProgress).progress.upper, static_cast<int>(kEepromBytes));
        EXPECT_EQ(Control(ids::kProgress).progress.position, static_cast<int>(kEepromBytes));
        EXPECT_TRUE(Control(ids::kQuickEraseButton).enabled);

        // Second burn of the same file. The controller already holds every byte, so no write goes
        // out, yet the run still reports completion.
        ClickAndFinish(window, ids::kBurnButton);
    });
    EXPECT_EQ(EepromWrites(controller), kEepromBytes) << "the repeated burn sent writes";
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"燒錄完成!!", u"燒錄完成!!"}));
    EXPECT_EQ(backend_.FileDialogs().size(), 2u) << "存檔 started during the burn";
    // The burn asks first, naming what it overwrites.
    ASSERT_FALSE(Boxes().empty());
    // No box answer is queued for this Yes/No box, and the burn still runs. The backend's answer
    // when nothing is queued therefore lets the burn continue.
    EXPECT_EQ(Boxes()[0].request.buttons, platform::BoxButtons::YesNo);
}

// The path answers are given in dialog order. The save writes the file, and then the burn and the
// verify both read that same file back against the device.
TEST_F(EepromRunsTest, SaveRoundTripsTheEepromAndABurnOfItSendsNothing) {
    VirtualController& controller = AddController();
    const Bytes image = PatternImage(kEepromBytes, 11);
    // A known pattern is loaded into the device byte by byte, so the saved file can be checked
    // against it.
    for (std::size_t i = 0; i < image.size(); ++i) {
        controller.SetEepromByte(static_cast<uint16_t>(i), image[i]);
    }
    const auto saved = PathIn("saved.Dat");
    backend_.QueueFileAnswer(saved);  // the save dialog of 存檔
    backend_.QueueFileAnswer(saved);  // 燒錄
    backend_.QueueFileAnswer(saved);  // 驗證
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kSaveEepromButton));
        // Read steps run every 30 ms, faster than the 60 ms burn and verify steps.
        EXPECT_EQ(window.TimerPeriod(timer_ids::kReadStep), Millis(30));
        FinishRuns(window);
        // Every byte of the just-saved file matches the device, so this burn sends no write. The
        // check after the session confirms it.
        ClickAndFinish(window, ids::kBurnButton);
        ClickAndFinish(window, ids::kVerifyButton);
        EXPECT_EQ(Control(ids::kProgress).progress.position, static_cast<int>(kEepromBytes));
    });
    const Bytes dat = ReadFile(saved);
    // The header plus three bytes per address: 2 + 3 * 8192 = 24578 bytes.
    ASSERT_EQ(dat.size(), 2 + 3 * kEepromBytes);
    EXPECT_EQ(dat[0], 0x00);
    EXPECT_EQ(dat[1], 0x20);
    // Records run through addresses 0..8191 in order, low byte first. For example, address 0x1234
    // puts 0x34 at dat[2 + 3*0x1234] and 0x12 right after it.
    for (std::size_t i = 0; i < kEepromBytes; ++i) {
        ASSERT_EQ(dat[2 + 3 * i], i & 0xFF) << i;
        ASSERT_EQ(dat[3 + 3 * i], i >> 8) << i;
    }
    // Read in file order, the values equal the whole EEPROM.
    EXPECT_EQ(ImageFromDat(dat), controller.Eeprom());
    EXPECT_EQ(EepromWrites(controller), 0u) << "a burn of what was just read sent writes";
    // The save says where the file went.
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"已寫入檔案:\n" + saved, u"燒錄完成!!",
                                                       u"驗證完成!!"}));
    ASSERT_EQ(backend_.FileDialogs().size(), 3u);
    // The save dialog's filter offers .dat files first and then all files.
    EXPECT_EQ(backend_.FileDialogs()[0].request.filter,
              u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||");
}

TEST_F(EepromRunsTest, TovikSaveReads4032BytesAndACancelledSaveWritesNothing) {
    VirtualController& controller = AddController();
    // The first dialog names the Tovik file. The second one, for the full 存檔, is cancelled by
    // answering nullopt.
    backend_.QueueFileAnswer(PathIn("tovik.Dat"));
    backend_.QueueFileAnswer(std::nullopt);
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kTovikSaveButton);
        ClickAndFinish(window, ids::kSaveEepromButton);
    });
    const Bytes dat = ReadFile(folder_ / "tovik.Dat");
    // A Tovik save covers only the first 4032 bytes: 2 + 3 * 4032 = 12098 bytes.
    ASSERT_EQ(dat.size(), 2 + 3 * 4032u);
    Bytes expected = controller.Eeprom();
    expected.resize(4032);
    EXPECT_EQ(ImageFromDat(dat), expected);
    // Each run reads both signature bytes twice first.
    EXPECT_EQ(CommandsOf(controller, kEepromRead).size(), 4 + 4032u + 4 + 8192u);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"已寫入檔案:\n" + PathIn("tovik.Dat")});
    // The folder holds only tovik.Dat, so the cancelled save created no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

// A save file that cannot be written loses nothing of a read of minutes: the folder is named and
// the save dialog opens again; the bytes read are saved where the user then chooses, unread again.
TEST_F(EepromRunsTest, AReadWhoseFileCannotBeWrittenIsSavedOnTheNextChoice) {
    VirtualController& controller = AddController();
    const std::u16string missing = PathIn("missing");
    // The first answer points into a folder that was never created, so opening the file there
    // fails.
    backend_.QueueFileAnswer(missing + u"/eeprom.Dat");
    backend_.QueueFileAnswer(PathIn("eeprom.Dat"));
    // There is only one click. The second dialog comes from the failed save, not from another
    // command.
    Session([&](HeadlessWindow& window) { ClickAndFinish(window, ids::kSaveEepromButton); });
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"無法在此資料夾寫入檔案: " + missing +
                                                           u"\n\n資料尚未存檔: 請另選一個檔案.",
                                                       u"已寫入檔案:\n" + PathIn("eeprom.Dat")}));
    EXPECT_EQ(backend_.FileDialogs().size(), 2u);
    EXPECT_EQ(ImageFromDat(ReadFile(folder_ / "eeprom.Dat")), controller.Eeprom());
    // The reads stay at one run's 4 + 8192, so the second choice saves the bytes already held
    // instead of reading them again.
    EXPECT_EQ(CommandsOf(controller, kEepromRead).size(), 4 + 8192u);
}

// A full disk at the save: the write's message, nothing left in the folder, and the save dialog
// again; the bytes read are saved at the next choice.
TEST_F(EepromRunsTest, AReadWhoseSaveFindsTheDiskFullIsSavedOnTheNextChoice) {
    VirtualController& controller = AddController();
    int writes = 0;
    // Only the first Write step fails, with ENOSPC. The counter then lets every later write
    // through, and all other steps return 0.
    platform::SetWriteFaultHook([&](platform::WriteStep step) {
        if (step == platform::WriteStep::Write && writes++ == 0)
            return ENOSPC;
        return 0;
    });
    // Taken off however the test ends.
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &writes, [](void*) { platform::SetWriteFaultHook({}); });
    backend_.QueueFileAnswer(PathIn("full.Dat"));
    backend_.QueueFileAnswer(PathIn("eeprom.Dat"));
    Session([&](HeadlessWindow& window) { ClickAndFinish(window, ids::kSaveEepromButton); });
    // The failed write is reported as 檔案長度錯誤, and the second choice then saves with its usual
    // message.
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"檔案長度錯誤",
                                                       u"已寫入檔案:\n" + PathIn("eeprom.Dat")}));
    EXPECT_EQ(backend_.FileDialogs().size(), 2u);
    // The partly written full.Dat is not left behind; eeprom.Dat is the only entry in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "full.Dat"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
    EXPECT_EQ(ImageFromDat(ReadFile(folder_ / "eeprom.Dat")), controller.Eeprom());
    EXPECT_EQ(CommandsOf(controller, kEepromRead).size(), 4 + 8192u);
}

TEST_F(EepromRunsTest, VerifyReportsEveryDifferingAddress) {
    VirtualController& controller = AddController();
    // Two device bytes are changed, so the file built from them can be made to differ in a known
    // way.
    controller.SetEepromByte(0x0e, 0x12);
    controller.SetEepromByte(0x1f, 0x80);
    const Bytes eeprom = controller.Eeprom();
    std::vector<DatRecord> records;
    // Twenty records cover 0x0C..0x1F, each holding the value the device now has.
    for (uint16_t a = 0x0C; a < 0x0C + 20; ++a) records.push_back({a, eeprom[a]});
    records[2].value = 0x13;   // the 3rd, address 0x0e
    records[19].value = 0x00;  // the 20th, address 0x1f
    backend_.QueueFileAnswer(WriteDat("verify.Dat", records));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kVerifyButton));
        // Verify steps use the same slow-chip period as the burn.
        EXPECT_EQ(window.TimerPeriod(timer_ids::kVerifyStep), kSlowChipStep);
        FinishRuns(window);
        // The bar counts the matching records only.
        EXPECT_EQ(Control(ids::kProgress).progress.upper, 20);
        EXPECT_EQ(Control(ids::kProgress).progress.position, 19);
    });
    // Each differing address with the file's value and the value read.
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{
                              u"-------------------[ Error Count=2 ]-------------------\n"
                              u"位址     檔案   讀出\n"
                              u"0x00e    0x13   0x12\n"
                              u"0x01f    0x00   0x80\n"}));
    // A verify sends reads only, never a write.
    EXPECT_EQ(EepromWrites(controller), 0u);
    const auto& boxes = Boxes();
    // The report box uses the error icon and the window's caption.
    EXPECT_EQ(boxes.back().request.icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes.back().request.caption, kCaption);
}

// One erase case: the texts typed into the start and end boxes, and the inclusive range expected
// to become 0xFF.
struct EraseCase {
    const char* name;
    std::u16string start;
    std::u16string end;
    int first;  // -1: refused
    // Last erased address, inclusive. It is unused when first is -1.
    int last;
};

class EraseRanges : public EepromWindowTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseRanges, EraseWritesFFOverTheRangeOrRefusesItBeforeWriting) {
    const EraseCase& c = GetParam();
    VirtualController& controller = AddController();
    const Bytes before = controller.Eeprom();
    Session([&](HeadlessWindow& window) {
        // Both boxes are filled before the click, so the erase reads the typed range.
        ASSERT_TRUE(window.TypeText(ids::kEraseStartEdit, c.start));
        ASSERT_TRUE(window.TypeText(ids::kEraseEndEdit, c.end));
        ClickAndFinish(window, ids::kEraseButton);
    });
    // A refused range shows the single range message, sends no write and leaves every byte as it
    // was.
    if (c.first < 0) {
        EXPECT_EQ(Messages(), (std::vector<std::u16string>{
                                  u"清除範圍錯誤! 起始位址須小於結束位址, 且都不大於 0x1fff"}));
        EXPECT_EQ(EepromWrites(controller), 0u);
        EXPECT_EQ(controller.Eeprom(), before);
        return;
    }
    Bytes expected = before;
    std::vector<int> range;
    // Builds the expected image and the address order together. For example, 0x10..0x20 gives 17
    // ascending addresses, each set to 0xFF.
    for (int a = c.first; a <= c.last; ++a) {
        expected[static_cast<std::size_t>(a)] = 0xFF;
        range.push_back(a);
    }
    EXPECT_EQ(controller.Eeprom(), expected);
    // The erase writes each address once, in ascending order.
    EXPECT_EQ(WrittenAddresses(controller), range);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"清除完成!!"}));
}

// From these cases: empty boxes select 0..8191, and an end of 0 means 0x1fff. An end of 0x2000 or
// more, a start not below the end, or any box that is not one plain non-negative number is
// refused. The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Ranges, EraseRanges,
    ::testing::Values(EraseCase{"EmptyBoxesTakeTheWholeEeprom", u"", u"", 0, 8191},
                      EraseCase{"SeventeenBytes", u"0x10", u"0x20", 0x10, 0x20},
                      EraseCase{"EqualEnds", u"0x20", u"0x20", -1, 0},
                      EraseCase{"StartAboveEnd", u"0x30", u"0x20", -1, 0},
                      EraseCase{"EndAtTheEepromSize", u"0x10", u"0x2000", -1, 0},
                      EraseCase{"LongerThan8192", u"0", u"0x5000", -1, 0},
                      EraseCase{"ZeroEndMeansTheLastByte", u"0x1ff0", u"0", 0x1ff0, 0x1fff},
                      // A box whose number does not fit is refused, never read as another one.
                      EraseCase{"TwoNumbersInTheStart", u"0x10 0x20", u"0x30", -1, 0},
                      EraseCase{"TwoNumbersInTheEnd", u"0x10", u"0x1fff,0x20", -1, 0},
                      EraseCase{"AStartEndingInASpace", u"0x10 ", u"0x20", -1, 0},
                      EraseCase{"AStartLongerThanTheBox", u"0x000000010", u"0x20", -1, 0},
                      EraseCase{"AnEndLongerThanTheBox", u"0x10", u"00000000032", -1, 0},
                      EraseCase{"ANegativeStart", u"-0x10", u"0x20", -1, 0},
                      EraseCase{"ANegativeEnd", u"0x10", u"-1", -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EepromRunsTest, SimpleEraseErasesTheAddressesOfTheLastBurnEvenAfterASave) {
    VirtualController& controller = AddController();
    // This two-record burn writes 0x10 and 0x11. The save between the burn and the erase is
    // cancelled and must not clear that list.
    backend_.QueueFileAnswer(WriteDat("two.Dat", {{0x10, 0x12}, {0x11, 0x34}}));
    backend_.QueueFileAnswer(std::nullopt);  // the save dialog of 存檔
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        ClickAndFinish(window, ids::kSaveEepromButton);
        ClickAndFinish(window, ids::kQuickEraseButton);
    });
    // The burn's two addresses come first, then the quick erase of the same two.
    EXPECT_EQ(WrittenAddresses(controller), (std::vector<int>{0x10, 0x11, 0x10, 0x11}));
    EXPECT_EQ(controller.Eeprom()[0x10], 0xFF);
    EXPECT_EQ(controller.Eeprom()[0x11], 0xFF);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"燒錄完成!!", u"清除完成!!"}));
}

TEST_F(EepromRunsTest, SimpleEraseAfterTwoBurnsErasesOnlyTheAddressesOfTheLastOne) {
    VirtualController& controller = AddController();
    backend_.QueueFileAnswer(WriteDat("a.Dat", {{0x10, 0x12}, {0x11, 0x34}}));
    backend_.QueueFileAnswer(WriteDat("b.Dat", {{0x20, 0x56}, {0x21, 0x78}, {0x22, 0x9A}}));
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        ClickAndFinish(window, ids::kBurnButton);
        ClickAndFinish(window, ids::kQuickEraseButton);
    });
    // After two burns, the quick erase touches only 0x20..0x22, the second burn's addresses. The
    // bytes at 0x10 and 0x11 keep their burnt values.
    EXPECT_EQ(WrittenAddresses(controller),
              (std::vector<int>{0x10, 0x11, 0x20, 0x21, 0x22, 0x20, 0x21, 0x22}));
    const Bytes eeprom = controller.Eeprom();
    EXPECT_EQ(Bytes(eeprom.begin() + 0x10, eeprom.begin() + 0x12), (Bytes{0x12, 0x34}));
    EXPECT_EQ(Bytes(eeprom.begin() + 0x20, eeprom.begin() + 0x23), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{u"燒錄完成!!", u"燒錄完成!!", u"清除完成!!"}));
}

// A marked record goes past the cache to the same byte: what the cache knew of that byte is
// stale, so a later burn of the byte's old value writes it again.
TEST_F(EepromRunsTest, AMarkedBurnRecordMakesTheNextBurnWriteItsByteAgain) {
    VirtualController& controller = AddController();
    // The same plain file is burnt first and last. 0x8011 between them is the marked form of 0x11,
    // as the check after the second burn shows.
    const auto plain = WriteDat("plain.Dat", {{0x11, 0x5A}});
    backend_.QueueFileAnswer(plain);
    backend_.QueueFileAnswer(WriteDat("marked.Dat", {{0x8011, 0x33}}));
    backend_.QueueFileAnswer(plain);
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        ClickAndFinish(window, ids::kBurnButton);
        // The marked record landed on the byte at 0x11.
        EXPECT_EQ(controller.Eeprom()[0x11], 0x33);
        ClickAndFinish(window, ids::kBurnButton);
    });
    // The write log keeps the marked record's address as it was sent, 0x8011.
    EXPECT_EQ(WrittenAddresses(controller), (std::vector<int>{0x11, 0x8011, 0x11}));
    EXPECT_EQ(controller.Eeprom()[0x11], 0x5A);
    EXPECT_EQ(Messages(), std::vector<std::u16string>(3, u"燒錄完成!!"));
}

// ---- The EEPROM signature ---------------------------------------------------------------------

constexpr std::u16string_view kWriteAnyway = u"\n\n仍要寫入嗎?";

// Builds the signature-mismatch question. held is the pair read at 238/239, for example "FF FF" on
// a blank chip, or "6D 00" once byte 239 is set to 0.
std::u16string MismatchQuestion(const std::u16string& held) {
    return u"EEPROM 簽章不符: 位址 238/239 的值為 " + held + u", 應為 6D 29." +
           std::u16string(kWriteAnyway);
}

class SignatureTest : public EepromWindowTest {
  protected:
    // The questions about the signature, in order.
    std::vector<platform::ui::headless::RecordedBox> SignatureQuestions() const {
        // Keeps only the boxes whose text contains 簽章, so the overwrite confirmations and the
        // completion messages are skipped.
        std::vector<platform::ui::headless::RecordedBox> questions;
        for (const auto& box : Boxes()) {
            if (box.request.text.find(u"簽章") != std::u16string::npos)
                questions.push_back(box);
        }
        return questions;
    }
    // The question asks Yes or No, No by default, with a warning.
    static void ExpectAsked(const platform::ui::headless::RecordedBox& box,
                            const std::u16string& text) {
        EXPECT_EQ(box.request.text, text);
        EXPECT_EQ(box.request.caption, kCaption);
        EXPECT_EQ(box.request.icon, platform::BoxIcon::Warning);
        EXPECT_EQ(box.request.buttons, platform::BoxButtons::YesNo);
        EXPECT_TRUE(box.request.defaultNo);
    }
};

// The answer given to the signature question on a blank chip.
struct BlankCase {
    const char* name;
    platform::BoxResult answer;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const BlankCase& c, std::ostream* os) {
    *os << c.name;
}

class BlankEeprom : public SignatureTest, public ::testing::WithParamInterface<BlankCase> {};

// A blank EEPROM can be restored, but only when the user says so.
TEST_P(BlankEeprom, TheBurnAsksWhatTheSignatureHoldsAndWritesOnlyAfterYes) {
    // All bytes 0xFF, so the signature reads FF FF.
    emulator::Config config = DefaultConfig();
    config.eeprom = Bytes(kEepromBytes, 0xFF);
    VirtualController& controller = AddController(config);
    const Bytes image = PatternImage(256, 5);
    backend_.QueueFileAnswer(WriteImageDat("image.Dat", image));
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);  // "燒錄 writes ..."
    // The second box is the signature question, and its answer is the test parameter.
    backend_.QueueBoxAnswer(GetParam().answer);
    Session([&](HeadlessWindow& window) { ClickAndFinish(window, ids::kBurnButton); });
    const auto questions = SignatureQuestions();
    ASSERT_EQ(questions.size(), 1u);
    ExpectAsked(questions[0], MismatchQuestion(u"FF FF"));
    // Starts from the blank image. After Yes, the 256 pattern bytes overwrite its start.
    Bytes expected(kEepromBytes, 0xFF);
    // After No, the burn ends silently, with no write and no message.
    if (GetParam().answer == platform::BoxResult::No) {
        EXPECT_EQ(EepromWrites(controller), 0u);
        EXPECT_TRUE(Messages().empty());
    } else {
        std::copy(image.begin(), image.end(), expected.begin());
        EXPECT_EQ(Messages(), std::vector<std::u16string>{u"燒錄完成!!"});
    }
    EXPECT_EQ(controller.Eeprom(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, BlankEeprom,
                         ::testing::Values(BlankCase{"No", platform::BoxResult::No},
                                           BlankCase{"Yes", platform::BoxResult::Yes}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AskingCommand {
    const char* name;
    // Control id clicked to start the command under test.
    int button;
    bool afterABurn;  // "簡易清除" erases the addresses of a burn
};

void PrintTo(const AskingCommand& c, std::ostream* os) {
    *os << c.name;
}

class EveryWritingCommand : public SignatureTest,
                            public ::testing::WithParamInterface<AskingCommand> {};

TEST_P(EveryWritingCommand, AsksOnAWrongSignatureAndWritesNothingAfterNo) {
    const AskingCommand& c = GetParam();
    VirtualController& controller = AddController();
    // Byte 239 is set to 0, so the question shows the pair as 6D 00.
    controller.SetEepromByte(239, 0x00);
    std::size_t writesBefore = 0;
    Session([&](HeadlessWindow& window) {
        // 簡易清除 needs an earlier burn. That burn answers both questions with Yes, so it writes and
        // leaves its addresses.
        if (c.afterABurn) {
            backend_.QueueFileAnswer(WriteDat("two.Dat", {{0x10, 0x12}, {0x11, 0x34}}));
            backend_.QueueBoxAnswer(platform::BoxResult::Yes);  // what the burn overwrites
            backend_.QueueBoxAnswer(platform::BoxResult::Yes);  // write anyway
            ClickAndFinish(window, ids::kBurnButton);
        }
        // Writes are counted after the setup burn, so only the asked command's writes are
        // compared.
        writesBefore = EepromWrites(controller);
        // Only the burn opens a file dialog; the other commands need no file answer.
        if (c.button == ids::kBurnButton)
            backend_.QueueFileAnswer(WriteDat("two.Dat", {{0x10, 0x12}, {0x11, 0x34}}));
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);  // what the command overwrites
        // No to the signature question.
        backend_.QueueBoxAnswer(platform::BoxResult::No);
        ClickAndFinish(window, c.button);
    });
    EXPECT_EQ(EepromWrites(controller), writesBefore);
    const auto questions = SignatureQuestions();
    ASSERT_FALSE(questions.empty());
    ExpectAsked(questions.back(), MismatchQuestion(u"6D 00"));
    EXPECT_EQ(questions.back().answer, platform::BoxResult::No);
    // Every queued answer was taken, so the command asked both of its questions.
    EXPECT_EQ(backend_.PendingBoxAnswers(), 0u);
    // No is the user's own choice: nothing else is said.
    const std::size_t messages = c.afterABurn ? 1u : 0u;
    EXPECT_EQ(Messages().size(), messages);
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryWritingCommand,
                         ::testing::Values(AskingCommand{"Burn", ids::kBurnButton, false},
                                           AskingCommand{"Erase", ids::kEraseButton, false},
                                           AskingCommand{"SimpleErase", ids::kQuickEraseButton,
                                                         true},
                                           AskingCommand{"WriteUsb", ids::kWriteUsbButton, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnsignedChip {
    const char* name;
    // Chip id the emulated controller reports.
    uint16_t controllerChip;
    std::optional<uint16_t> chipModel;  // the protocol object's model, when it differs
    std::u16string question;
};

void PrintTo(const UnsignedChip& c, std::ostream* os) {
    *os << c.name;
}

class ChipsWithoutSignature : public SignatureTest,
                              public ::testing::WithParamInterface<UnsignedChip> {};

TEST_P(ChipsWithoutSignature, CanBeBurntAfterTheQuestionSaysThereIsNothingToCheck) {
    const UnsignedChip& c = GetParam();
    emulator::Config config = DefaultConfig();
    config.chipId = c.controllerChip;
    VirtualController& controller = AddController(config);
    const std::vector<DatRecord> records = {{0x10, 0x12}, {0x11, 0x34}, {0x12, 0x56}};
    backend_.QueueFileAnswer(WriteDat("three.Dat", records));
    // Yes to the overwrite confirmation, then Yes to the signature question that follows.
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    Session([&](HeadlessWindow& window) {
        // Where set, the model is overridden after the window opens. The question then names that
        // model rather than the controller's id.
        if (c.chipModel)
            dialog_->Tovik().SetChipModel(*c.chipModel);
        ClickAndFinish(window, ids::kBurnButton);
    });
    const auto questions = SignatureQuestions();
    ASSERT_EQ(questions.size(), 1u);
    // The question says there is nothing to check but still ends with the write-anyway line.
    ExpectAsked(questions[0], c.question + std::u16string(kWriteAnyway));
    for (const auto& r : records) EXPECT_EQ(controller.Eeprom()[r.address], r.value);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"燒錄完成!!"});
}

// The last case shows that the model in the question is printed without leading zeros: 0x0200
// appears as 0x200.
INSTANTIATE_TEST_SUITE_P(
    Chips, ChipsWithoutSignature,
    ::testing::Values(
        UnsignedChip{"Chip3300", 0x3300, std::nullopt, u"晶片 0x3300 沒有可檢查的 EEPROM 簽章."},
        UnsignedChip{"Chip2601", 0x3301, 0x2601, u"晶片 0x2601 沒有可檢查的 EEPROM 簽章."},
        UnsignedChip{"Chip2700", 0x3301, 0x2700, u"晶片 0x2700 沒有可檢查的 EEPROM 簽章."},
        UnsignedChip{"Chip2402", 0x3301, 0x2402, u"晶片 0x2402 沒有可檢查的 EEPROM 簽章."},
        UnsignedChip{"Chip0200", 0x3301, 0x0200, u"晶片 0x200 沒有可檢查的 EEPROM 簽章."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The controller away between two burns ----------------------------------------------------

enum class Away {
    DetachedFromTheBus,         // the bus tells of the removal and the arrival
    DetachedUnwatched,          // the same on a bus that cannot tell of it
    UnpluggedWhileAnOpenFailed  // nothing told of it, but "FW Ver." found it gone
};

struct AwayCase {
    const char* name;
    Away away;
    // Messages expected across both burns, in order.
    std::vector<std::u16string> messages;
};

void PrintTo(const AwayCase& c, std::ostream* os) {
    *os << c.name;
}

class ControllerAway : public EepromWindowTest, public ::testing::WithParamInterface<AwayCase> {};

// Another tool changed bytes while the controller was away; the program cannot know what it
// holds now, so the burn of the same image writes every byte again.
TEST_P(ControllerAway, ABurnAfterTheControllerCameBackWritesTheWholeImageAgain) {
    const AwayCase& c = GetParam();
    if (c.away == Away::DetachedUnwatched) {
        // The bus must refuse watches before the window is made.
        bus_->SetWatchFails(true);
        UseEngineeringMode();  // a window whose protocol object finds no watch
    }
    VirtualController& controller = AddController();
    std::vector<DatRecord> records;
    // Sixty-four records at 0x100..0x13F, each value a*3 truncated to a byte.
    for (uint16_t a = 0x100; a < 0x140; ++a) records.push_back({a, static_cast<uint8_t>(a * 3)});
    const auto dat = WriteDat("image.Dat", records);
    backend_.QueueFileAnswer(dat);
    backend_.QueueFileAnswer(dat);
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        // The first burn writes every record, because the device held other values.
        ASSERT_EQ(EepromWrites(controller), records.size());
        switch (c.away) {
            case Away::DetachedFromTheBus:
            case Away::DetachedUnwatched:
                // The bytes are changed while the controller is detached, and then it is attached
                // again.
                bus_->DetachAll();
                // Only 0x100..0x10F change, yet the second burn must rewrite all 64 records.
                for (uint16_t a = 0x100; a < 0x110; ++a) controller.SetEepromByte(a, 0xFF);
                Attach(controller);
                break;
            case Away::UnpluggedWhileAnOpenFailed:
                controller.Unplug();
                // The firmware-version click fails to open the unplugged controller. This is the
                // source of the 讀取錯誤! message in this case.
                ASSERT_TRUE(window.Click(ids::kFirmwareVersionButton));
                for (uint16_t a = 0x100; a < 0x110; ++a) controller.SetEepromByte(a, 0xFF);
                controller.Replug();
                break;
        }
        // Gives the window time to select the controller again before the second burn.
        window.RunFor(kSelected);
        ClickAndFinish(window, ids::kBurnButton);
    });
    const Bytes eeprom = controller.Eeprom();
    Bytes held;
    Bytes image;
    for (const auto& r : records) {
        held.push_back(eeprom[r.address]);
        image.push_back(r.value);
    }
    EXPECT_EQ(held, image);
    // The second burn wrote all 64 records again, not just the 16 that changed.
    EXPECT_EQ(EepromWrites(controller), 2 * records.size());
    EXPECT_EQ(Messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Ways, ControllerAway,
                         ::testing::Values(AwayCase{"DetachedFromTheBus",
                                                    Away::DetachedFromTheBus,
                                                    {u"燒錄完成!!", u"燒錄完成!!"}},
                                           AwayCase{"DetachedOnABusThatCannotWatch",
                                                    Away::DetachedUnwatched,
                                                    {u"燒錄完成!!", u"燒錄完成!!"}},
                                           AwayCase{"UnpluggedWhileAnOpenFailed",
                                                    Away::UnpluggedWhileAnOpenFailed,
                                                    {u"燒錄完成!!", u"讀取錯誤!", u"燒錄完成!!"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Faults of single bytes -------------------------------------------------------------------

struct ByteFaultCase {
    const char* name;
    std::function<void(VirtualController&)> fault;  // set after the third write
    // Number of 燒錄錯誤! 再試一次 messages expected before the last message.
    int retryBoxes;
    // Chooses whether the run ends with 燒錄完成!! or 燒錄錯誤!.
    bool completes;
};

class ByteFaults : public EepromWindowTest, public ::testing::WithParamInterface<ByteFaultCase> {};

TEST_P(ByteFaults, BurnWaitsRetriesOrStopsAsTheControllerAnswers) {
    const ByteFaultCase& c = GetParam();
    VirtualController& controller = AddController();
    std::vector<DatRecord> records;
    for (uint16_t a = 0x200; a < 0x208; ++a) records.push_back({a, static_cast<uint8_t>(a)});
    backend_.QueueFileAnswer(WriteDat("eight.Dat", records));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        // Runs until three writes are in and then injects the fault, so the fault meets the fourth
        // record.
        ASSERT_TRUE(
            window.RunUntil([&] { return WrittenAddresses(controller).size() >= 3; }, kRunLimit));
        c.fault(controller);
        FinishRuns(window);
    });
    // Builds retryBoxes retry messages and then the closing one. For example, 1 and true give one
    // retry message followed by 燒錄完成!!.
    std::vector<std::u16string> expected(static_cast<std::size_t>(c.retryBoxes),
                                         u"燒錄錯誤! 再試一次");
    expected.push_back(c.completes ? u"燒錄完成!!" : u"燒錄錯誤!");
    EXPECT_EQ(Messages(), expected);
    const Bytes eeprom = controller.Eeprom();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 3 && !c.completes)
            continue;  // the device may have taken the byte it then refused
        // Bytes before the fault always match. After a stop, the records past the fourth never do.
        const bool written = c.completes || i < 3;
        EXPECT_EQ(eeprom[records[i].address] == records[i].value, written) << i;
    }
}

// Busy polls and a short silence cost no message. Each refusal shows one retry message, and ten
// retries stop the run; an unplugged controller gives the same ten.
INSTANTIATE_TEST_SUITE_P(
    Faults, ByteFaults,
    ::testing::Values(ByteFaultCase{"BusyPollsAreWaitedFor",
                                    [](VirtualController& c) { c.SetEepromPolls(2, 0, 5); }, 0,
                                    true},
                      ByteFaultCase{"SilenceLongerThanOneAttemptIsSentAgain",
                                    [](VirtualController& c) { c.AnswerNothing(15); }, 0, true},
                      ByteFaultCase{"OneRefusalIsRetriedAfterTheMessage",
                                    [](VirtualController& c) { c.AnswerStatus(0xB2, 1); }, 1, true},
                      ByteFaultCase{"ARefusingByteStopsTheRunAfterTenRetries",
                                    [](VirtualController& c) {
                                        c.AnswerStatus(0xB2, VirtualController::kForever);
                                    },
                                    10, false},
                      ByteFaultCase{"AControllerPulledOutStopsTheRun",
                                    [](VirtualController& c) { c.Unplug(); }, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4032-byte chip: an unmarked record beyond its EEPROM is refused on every try, a marked one is
// written straight to the device.
TEST_F(EepromRunsTest, RetriesFollowTheRecordRuleOfTheFirstTry) {
    VirtualController& controller = AddController();
    controller.SetEepromByte(4030, 0x46);
    controller.SetEepromByte(4031, 0x23);
    backend_.QueueFileAnswer(WriteDat("beyond.Dat", {{0x10, 0x01}, {0x8011, 0x5A}, {5000, 0x02}}));
    Session([&](HeadlessWindow& window) {
        // The model is set before the burn, so the rule for beyond-size records holds from its
        // first try.
        dialog_->Tovik().SetChipModel(0x2300);
        ClickAndFinish(window, ids::kBurnButton);
    });
    // 0x10 and the marked 0x8011 are sent. 5000 is never sent, and its ten retries end the run.
    EXPECT_EQ(WrittenAddresses(controller), (std::vector<int>{0x10, 0x8011}));
    std::vector<std::u16string> expected(10, u"燒錄錯誤! 再試一次");
    expected.push_back(u"燒錄錯誤!");
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(controller.Eeprom()[0x11], 0x5A);
    // Address 5000 on the device keeps 0xFF.
    EXPECT_EQ(controller.Eeprom()[5000], 0xFF);
}

// ---- The controller pulled out in the middle of a run -----------------------------------------

struct UnplugCase {
    const char* name;
    int button;
    std::vector<std::u16string> messages;
};

// What the verify reports when every record from 0x310 on could no longer be read.
std::u16string UnreadReport() {
    std::u16string report =
        u"-------------------[ Error Count=16 ]-------------------\n"
        u"位址     檔案   讀出\n";
    for (const char16_t* address :
         {u"0x310", u"0x311", u"0x312", u"0x313", u"0x314", u"0x315", u"0x316", u"0x317", u"0x318",
          u"0x319", u"0x31a", u"0x31b", u"0x31c", u"0x31d", u"0x31e", u"0x31f"}) {
        report += address;
        report += u"    0xff   --\n";
    }
    return report;
}

// Ten retry messages and then the failure, the way a burn that keeps failing ends.
std::vector<std::u16string> RetriesThenFailure() {
    std::vector<std::u16string> messages(10, u"燒錄錯誤! 再試一次");
    messages.push_back(u"燒錄錯誤!");
    return messages;
}

// The same sequence with the erase's wording.
std::vector<std::u16string> EraseRetriesThenFailure() {
    std::vector<std::u16string> messages(10, u"清除錯誤! 再試一次");
    messages.push_back(u"清除錯誤!");
    return messages;
}

class UnpluggedRuns : public EepromWindowTest, public ::testing::WithParamInterface<UnplugCase> {};

// The runs start with the four reads of the signature check and handle their first record; the
// controller leaves after the record at 0x30f (0xf for the reads).
TEST_P(UnpluggedRuns, EndWithAMessageAndSaveNothing) {
    const UnplugCase& c = GetParam();
    VirtualController& controller = AddController();
    std::vector<DatRecord> records;
    // Thirty-two records of 0xFF at 0x300..0x31f, the same range typed into the erase boxes. Burn,
    // erase and verify therefore walk the same addresses.
    for (uint16_t a = 0x300; a < 0x320; ++a) records.push_back({a, 0xFF});
    backend_.QueueFileAnswer(WriteDat("records.Dat", records));
    backend_.QueueFileAnswer(PathIn("never.Dat"));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kEraseStartEdit, u"0x300"));
        ASSERT_TRUE(window.TypeText(ids::kEraseEndEdit, u"0x31f"));
        // CommandSet transfers are counted from this point. The unplug comes 20 transfers later:
        // the four signature reads plus the sixteen records 0x300..0x30f.
        const std::size_t before = controller.Log().Count(TransferKind::CommandSet);
        ASSERT_TRUE(window.Click(c.button));
        ASSERT_TRUE(window.RunUntil(
            [&] { return controller.Log().Count(TransferKind::CommandSet) >= before + 20; },
            kRunLimit));
        controller.Unplug();
        FinishRuns(window);
    });
    EXPECT_EQ(Messages(), c.messages);
    // The save's path never.Dat is not created; records.Dat is the only entry in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "never.Dat"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnpluggedRuns,
    ::testing::Values(UnplugCase{"Burn", ids::kBurnButton, RetriesThenFailure()},
                      UnplugCase{"Erase", ids::kEraseButton, EraseRetriesThenFailure()},
                      UnplugCase{"Verify", ids::kVerifyButton, {UnreadReport()}},
                      UnplugCase{"Save", ids::kSaveEepromButton, {u"10"}},
                      UnplugCase{"TovikSave", ids::kTovikSaveButton, {u"10"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file conversion in the middle of a read changes the shared list of the file tools; the read
// saves what it read all the same.
TEST_F(EepromRunsTest, AConversionDuringASaveDoesNotChangeWhatItSaves) {
    VirtualController& controller = AddController();
    {
        // A 3-byte .bin file to convert while the Tovik read runs.
        const Bytes bin = {0x01, 0x02, 0x03};
        std::ofstream(folder_ / "small.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bin.data()), 3);
    }
    // The conversion's dialog opens first, because the Tovik save asks for its file only after its
    // read ends.
    backend_.QueueFileAnswer(PathIn("small.bin"));
    backend_.QueueFileAnswer(PathIn("tovik.Dat"));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kTovikSaveButton));
        // At 30 ms a step, 3000 ms covers about 100 of the 4032 reads, so the read is still
        // running when the conversion is clicked.
        window.RunFor(Millis(3000));
        ASSERT_TRUE(window.Click(ids::kBinConvertButton));
        FinishRuns(window);
    });
    Bytes expected = controller.Eeprom();
    expected.resize(4032);
    EXPECT_EQ(ImageFromDat(ReadFile(folder_ / "tovik.Dat")), expected);
    // The conversion wrote small.Dat with three records: 2 + 3 * 3 = 11 bytes.
    EXPECT_EQ(ReadFile(folder_ / "small.Dat").size(), 2 + 3 * 3u);
}

}  // namespace
}  // namespace e2e
