// The file operations on the headless backend: the dialogs they show, what they load and write,
// and the message of every failure, in a temporary folder.
#include "imagefiles/image_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/messages.h"
#include "imagefiles/image_formats.h"
#include "imagefiles/output_names.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/headless/headless_backend.h"

namespace imagefiles {
namespace {

namespace fs = std::filesystem;
using platform::ToUtf8;
using platform::ui::FileDialogKind;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::RecordedFileDialog;
using Bytes = std::vector<uint8_t>;

// Built once on first use and returned by reference, so the dialog_ of every fixture refers to one
// template that outlives it; it holds a single push button carrying the cancel id.
const platform::ui::DialogTemplate& WindowTemplate() {
    static const platform::ui::DialogTemplate dialogTemplate{
        500,
        u"Files",
        100,
        40,
        u"MS Shell Dlg",
        8,
        false,
        {{platform::ui::kIdCancel, platform::ui::ControlKind::PushButton, u"Exit", 5, 5, 40, 14}},
    };
    return dialogTemplate;
}

class ImageFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so separate tests and parallel
        // test processes do not share a folder; remove_all first clears what an earlier run with
        // the same id may have left.
        folder_ = fs::temp_directory_path() /
                  ("ostrel-imagefiles-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The write fault hook is process-wide, so it is cleared here as well as inside the tests
        // that set it, keeping a fault from reaching later tests.
        platform::SetWriteFaultHook({});
        fs::remove_all(folder_);
    }

    std::u16string PathOf(std::u16string_view name) const {
        // Joins with a plain slash in UTF-16; the same text serves for the files made and for the
        // answers queued for the dialogs, so it compares equal with what the code under test
        // stores.
        return platform::FromUtf8(folder_.string()) + u"/" + std::u16string(name);
    }
    std::u16string MakeFile(std::u16string_view name, const Bytes& bytes) const {
        const std::u16string path = PathOf(name);
        // EXPECT rather than ASSERT because the helper returns a value; a failed write is reported
        // and the test carries on with the path.
        EXPECT_TRUE(platform::WriteWholeFile(path, bytes));
        return path;
    }
    Bytes Content(const std::u16string& path) const {
        // Reads at most 1 MiB; a failed read gives the two bytes 0xDE 0xAD, which no test expects,
        // so a missing file shows as a mismatch instead of as empty content.
        return platform::ReadWholeFile(path, 1 << 20).value_or(Bytes{0xDE, 0xAD});
    }
    // The write tests expect one entry here, showing that a replaced or refused write left no
    // temporary file beside its target.
    std::size_t EntriesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    // Queues the result the backend gives the next file dialog it shows.
    void Answer(std::optional<std::u16string> path) { backend_.QueueFileAnswer(std::move(path)); }
    // Expected text of an open failure: the cannot-open message with the path appended directly,
    // no separator added here.
    std::u16string CannotOpen(const std::u16string& path) const {
        return std::u16string(kCannotOpenFile) + path;
    }

    // Declaration order is construction order: backend_ comes before dialog_, which takes it, and
    // state_ before files_, which takes *state_.
    HeadlessBackend backend_;
    platform::ui::Dialog dialog_{WindowTemplate(), backend_};
    std::unique_ptr<ImageFileState> state_ = std::make_unique<ImageFileState>();
    std::vector<std::u16string> messages_;
    // Failures are collected as text instead of shown as boxes; each failure is expected to add
    // exactly one entry.
    ImageFiles files_{*state_, dialog_,
                      [this](std::u16string_view text) { messages_.emplace_back(text); }};
    fs::path folder_;
};

// Builds .Dat bytes with the format's own serializer, so these load tests rely on SerializeDat and
// ParseDat agreeing.
Bytes DatBytes(std::initializer_list<SEepromRecord> records) {
    return SerializeDat(std::vector<SEepromRecord>(records));
}

// ---- the dialogs ------------------------------------------------------------------------------

TEST_F(ImageFilesTest, EachOperationShowsItsDialog) {
    uint8_t buffer[16] = {};
    // Each case runs one operation with no answer queued and names the dialog kind, filter and
    // default extension it must request.
    struct Case {
        const char* what;
        std::function<void()> run;
        FileDialogKind kind;
        std::u16string_view filter;
        std::u16string_view extension;
    };
    // Targets for LoadDatFileTo, which fills the caller's path and records instead of the state.
    PathText otherPath;
    RecordArray otherRecords;
    const Case cases[] = {
        {"LoadDatFile", [&] { files_.LoadDatFile(); }, FileDialogKind::Open, kDatFilter, u"Dat"},
        {"LoadDatFileTo", [&] { files_.LoadDatFileTo(otherPath, otherRecords); },
         FileDialogKind::Open, kDatFilter, u"Dat"},
        {"ChooseDatSavePath", [&] { files_.ChooseDatSavePath(); }, FileDialogKind::Save, kDatFilter,
         u"Dat"},
        {"LoadBinAsRecords", [&] { files_.LoadBinAsRecords(); }, FileDialogKind::Open, kBinFilter,
         u"Bin"},
        {"LoadBinFile", [&] { files_.LoadBinFile(buffer, sizeof buffer); }, FileDialogKind::Open,
         kBinFilter, u"Bin"},
        {"EEPROM text", [&] { files_.LoadTextFile(ImageFileDialog::EepromTextOpen, 100); },
         FileDialogKind::Open, kEepromTextFilter, u"txt"},
        {"SROM text", [&] { files_.LoadTextFile(ImageFileDialog::SromTextOpen, 100); },
         FileDialogKind::Open, kSromTextFilter, u"txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the recorded dialogs so that shown holds only the one this case opened.
        backend_.ClearRecords();
        c.run();  // nothing scripted: the user cancels
        const std::vector<RecordedFileDialog> shown = backend_.FileDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].request.kind, c.kind);
        EXPECT_EQ(shown[0].request.filter, c.filter);
        EXPECT_EQ(shown[0].request.defaultExtension, c.extension);
        // The overwrite prompt is requested by every operation, the open dialogs included.
        EXPECT_TRUE(shown[0].request.overwritePrompt);
    }
    // The filters are pipe-separated pairs of description and pattern, ended by a double pipe.
    EXPECT_EQ(kDatFilter, u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_EQ(kBinFilter, u"Eeprom/Flash Image File (*.Bin)|*.bin|All Files (*.*)|*.*||");
    EXPECT_EQ(kEepromTextFilter, u"EEPROM Text Source File (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_EQ(kSromTextFilter, u"Avago SROM File (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_TRUE(messages_.empty());  // cancelling is no failure
    // A cancelled dialog leaves CurrentPath as it was, empty here.
    EXPECT_TRUE(state_->CurrentPath.Empty());
}

// ---- .Dat loads -------------------------------------------------------------------------------

TEST_F(ImageFilesTest, LoadDatFileFillsLoadListAndKeepsThePath) {
    // Two records, at addresses 0x10 and 0x19, so the count and the second slot both show that the
    // whole file was read.
    const std::u16string path =
        MakeFile(u"cfg.Dat", DatBytes({SEepromRecord::At(0x10, 0xAB), SEepromRecord::At(0x19, 5)}));
    Answer(PathOf(u"cfg"));  // typed without extension: the dialog adds "Dat"
    EXPECT_EQ(files_.LoadDatFile(), 2);
    EXPECT_EQ(state_->LoadList.Count, 2);
    EXPECT_EQ(state_->LoadList.Records[1], SEepromRecord::At(0x19, 5));
    // CurrentPath holds the name with the extension added, the same text as the file made.
    EXPECT_EQ(state_->CurrentPath.Text(), path);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ImageFilesTest, FaultyDatFilesAreRefusedWithTheirMessage) {
    // A message of nullopt marks a load that succeeds with no records; an empty message stands for
    // the cannot-open text with the path.
    struct Case {
        const char* what;
        std::optional<Bytes> file;  // nothing: no such file
        std::optional<std::u16string_view> message;
    };
    Bytes tooMany = {0x01, 0x20};  // 8193 records, all of them there
    // Low byte first, 0x01 + 0x20 × 256 = 8193; with three bytes per record the file is complete,
    // so only the count is too large.
    tooMany.resize(2 + 3 * 8193, 0x11);
    // Count 3 needs 3 × 3 = 9 record bytes and has 8, so it is a format error, while a file of one
    // byte or none is a length error.
    const Case cases[] = {
        {"missing", std::nullopt, u""},
        {"one byte", Bytes{0x01}, kFileLengthError},
        {"empty", Bytes{}, kFileLengthError},
        {"count 3 with 8 record bytes", Bytes{3, 0, 1, 2, 3, 4, 5, 6, 7, 8}, kFileFormatError},
        {"count above 8192", tooMany, kFileFormatError},
        {"no records", Bytes{0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        // Count 7 and marker records stand for an earlier load, so each refusal can be shown to
        // leave the list untouched.
        state_->LoadList.Count = 7;
        state_->LoadList.Records.fill(SEepromRecord::At(0x4242, 0x42));
        const std::u16string path = PathOf(u"bad.Dat");
        // Deleting the previous case's file makes the missing case really have no file.
        fs::remove(ToUtf8(path));
        if (c.file)
            MakeFile(u"bad.Dat", *c.file);
        Answer(path);
        // Zero comes back both for refusals and for a file with no records; the messages and the
        // list tell them apart.
        EXPECT_EQ(files_.LoadDatFile(), 0);
        // The chosen path is kept even when the load is refused.
        EXPECT_EQ(state_->CurrentPath.Text(), path);
        if (!c.message) {
            EXPECT_TRUE(messages_.empty());
            EXPECT_EQ(state_->LoadList.Count, 0);  // loaded: no records
            continue;
        }
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], c.message->empty() ? CannotOpen(path) : *c.message);
        EXPECT_EQ(state_->LoadList.Count, 7);
        EXPECT_EQ(state_->LoadList.Records[0], SEepromRecord::At(0x4242, 0x42));
    }
}

// The caller's path and records receive the load; CurrentPath keeps its earlier text and LoadList
// stays empty.
TEST_F(ImageFilesTest, LoadDatFileToUsesTheCallersPathAndRecords) {
    const std::u16string path = MakeFile(u"visible.Dat", DatBytes({SEepromRecord::At(1, 2)}));
    state_->CurrentPath.Assign(u"/kept/path.Bin");
    PathText callerPath;
    // Value-initialized, so record 0 can only equal At(1, 2) if the load wrote it.
    RecordArray callerRecords{};
    Answer(path);
    EXPECT_EQ(files_.LoadDatFileTo(callerPath, callerRecords), 1);
    EXPECT_EQ(callerPath.Text(), path);
    EXPECT_EQ(callerRecords[0], SEepromRecord::At(1, 2));
    EXPECT_EQ(state_->CurrentPath.Text(), u"/kept/path.Bin");
    EXPECT_EQ(state_->LoadList.Count, 0);
}

// ---- .Bin loads -------------------------------------------------------------------------------

TEST_F(ImageFilesTest, LoadBinAsRecordsTakesTheFirst8192BytesAndRefusesAnEmptyFile) {
    // Longer than the 8192 bytes the conversion list holds, so the test shows the rest is ignored.
    Bytes big(10000);
    // XOR with 0x5A gives each offset a byte unlike its neighbours, so a shifted copy would show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i ^ 0x5A);
    Answer(MakeFile(u"big.bin", big));
    EXPECT_TRUE(files_.LoadBinAsRecords());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(state_->ConversionList.Count, 8192);
    // 0x1FFF is the last of the 8192 slots; each record takes its offset in the file as its
    // address.
    EXPECT_EQ(state_->ConversionList.Records[0x1FFF], SEepromRecord::At(0x1FFF, big[0x1FFF]));
    // The same bytes are also copied into ImageBufferA.
    EXPECT_EQ(state_->ImageBufferA[100], big[100]);

    Answer(MakeFile(u"empty.bin", {}));
    // An empty file is refused with the length error and leaves the 8192 records of the earlier
    // load in place.
    EXPECT_FALSE(files_.LoadBinAsRecords());
    EXPECT_EQ(messages_, std::vector<std::u16string>{std::u16string(kFileLengthError)});
    EXPECT_EQ(state_->ConversionList.Count, 8192);
}

TEST_F(ImageFilesTest, LoadBinFileAcceptsUpToMaxAndNeverWritesPastIt) {
    constexpr std::size_t kMax = 8192;
    struct Case {
        std::size_t fileBytes;
        int result;
        std::optional<std::u16string_view> message;
    };
    // Sizes of one byte, exactly the maximum, one past it and none: only the first two are loaded,
    // and the result is the byte count.
    const Case cases[] = {
        {1, 1, std::nullopt},
        {kMax, static_cast<int>(kMax), std::nullopt},
        {kMax + 1, 0, kFileLengthError},
        {0, 0, kFileLengthError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileBytes);
        messages_.clear();
        Answer(MakeFile(u"fw.bin", Bytes(c.fileBytes, 0x3C)));
        Bytes buffer(kMax, 0xFF);  // exactly max bytes, as the caller may now pass
        EXPECT_EQ(files_.LoadBinFile(buffer, kMax), c.result);
        // Counting 0x3C gives the bytes placed; for refusals it must be zero, so a file one byte
        // too long is not copied in part.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x3C), c.result);
        if (c.message)
            EXPECT_EQ(messages_, std::vector<std::u16string>{std::u16string(*c.message)});
        else
            EXPECT_TRUE(messages_.empty());
    }
}

TEST_F(ImageFilesTest, LoadBinFileWithoutRoomShowsNoDialog) {
    // LoadBinFile checks its room before any dialog: an empty buffer, a maximum of zero and a
    // maximum of 11 over a 10-byte buffer all give 0 with no dialog and no message.
    Bytes small(10);
    EXPECT_EQ(files_.LoadBinFile({}, 10), 0);
    EXPECT_EQ(files_.LoadBinFile(small, 0), 0);
    EXPECT_EQ(files_.LoadBinFile(small, 11), 0);
    EXPECT_TRUE(backend_.FileDialogs().empty());
    EXPECT_TRUE(messages_.empty());
}

// ---- writes -----------------------------------------------------------------------------------

TEST_F(ImageFilesTest, ChooseDatSavePathThenSaveDatFileWritesTheConversionList) {
    // Typed without an extension, so the chosen path gains .Dat.
    Answer(PathOf(u"dump"));
    ASSERT_TRUE(files_.ChooseDatSavePath());
    EXPECT_EQ(state_->CurrentPath.Text(), PathOf(u"dump.Dat"));
    ASSERT_TRUE(files_.SaveDatFile());  // no records: the two count bytes
    // An empty conversion list writes just its count, two zero bytes.
    EXPECT_EQ(Content(PathOf(u"dump.Dat")), (Bytes{0x00, 0x00}));

    // Fills all 8192 slots, address i and value i × 3 cut to a byte.
    for (int i = 0; i < 8192; ++i) {
        state_->ConversionList.Records[static_cast<std::size_t>(i)] =
            SEepromRecord::At(static_cast<uint16_t>(i), static_cast<uint8_t>(i * 3));
    }
    state_->ConversionList.Count = 8192;
    ASSERT_TRUE(files_.SaveDatFile());
    const Bytes written = Content(PathOf(u"dump.Dat"));
    ASSERT_EQ(written.size(), 2u + 3u * 8192u);
    // 8192 is 0x2000, written low byte first as 0x00 then 0x20, followed by 3 × 8192 record bytes.
    EXPECT_EQ(written[0], 0x00);
    EXPECT_EQ(written[1], 0x20);
    EXPECT_TRUE(messages_.empty());
    // One entry: the second save replaced dump.Dat without leaving a temporary file.
    EXPECT_EQ(EntriesInFolder(), 1u);

    backend_.ClearRecords();
    EXPECT_FALSE(files_.ChooseDatSavePath());  // cancelled
    // A cancelled chooser keeps the earlier path.
    EXPECT_EQ(state_->CurrentPath.Text(), PathOf(u"dump.Dat"));
}

TEST_F(ImageFilesTest, FailedWritesLeaveTheOldFileAndShowTheirMessage) {
    using platform::WriteStep;
    // The hook fails one step of the write with EIO; each case names the message that failure
    // gives for a .Dat save or a .Bin save, which differ for the rename step.
    struct Case {
        const char* what;
        WriteStep step;
        bool dat;
        std::u16string_view message;  // empty: "cannot open" with the path
    };
    const Case cases[] = {
        {"dat, no temporary file", WriteStep::CreateTemporary, true, u""},
        {"dat, nothing written", WriteStep::Write, true, kFileLengthError},
        {"dat, not renamed", WriteStep::Rename, true, kFileFormatError},
        {"dat, not synced", WriteStep::SyncFile, true, kFileFormatError},
        {"bin, no temporary file", WriteStep::CreateTemporary, false, u""},
        {"bin, nothing written", WriteStep::Write, false, kFileLengthError},
        {"bin, not renamed", WriteStep::Rename, false, kFileLengthError},
    };
    // The old file holds a count of 1 and one record; every failed write must leave these five
    // bytes as they were.
    const std::u16string path = MakeFile(u"old.Dat", Bytes{1, 0, 9, 9, 9});
    state_->CurrentPath.Assign(path);
    // Two records to write, so SaveDatFile has content; the .Bin cases write their own two bytes
    // to the same path.
    state_->ConversionList.Count = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        const WriteStep failing = c.step;
        // Only the named step gets EIO; the hook gives 0 for every other step, so the write gets
        // as far as that step.
        platform::SetWriteFaultHook([failing](WriteStep now) { return now == failing ? EIO : 0; });
        const bool written = c.dat ? files_.SaveDatFile() : files_.SaveBinFile(path, Bytes{1, 2});
        // Cleared before the checks, so nothing after this line, in this case or the next, writes
        // with the fault set.
        platform::SetWriteFaultHook({});
        EXPECT_FALSE(written);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], c.message.empty() ? CannotOpen(path) : std::u16string(c.message));
        EXPECT_EQ(Content(path), (Bytes{1, 0, 9, 9, 9}));
        // One entry: the failed write removed its temporary file.
        EXPECT_EQ(EntriesInFolder(), 1u);
    }
}

TEST_F(ImageFilesTest, SaveBinFileWritesTheBytesAndRefusesAFolder) {
    // The bytes are written as given; a path naming a folder is refused with the cannot-open
    // message.
    const Bytes report = {0x04, 0x00, 0xFF, 0x10};
    ASSERT_TRUE(files_.SaveBinFile(PathOf(u"Report.bin"), report));
    EXPECT_EQ(Content(PathOf(u"Report.bin")), report);
    fs::create_directories(folder_ / "sub");
    EXPECT_FALSE(files_.SaveBinFile(PathOf(u"sub"), report));
    EXPECT_EQ(messages_, std::vector<std::u16string>{CannotOpen(PathOf(u"sub"))});
}

// ---- paths longer than CurrentPath holds --------------------------------------------------------

TEST_F(ImageFilesTest, APathTooLongForCurrentPathIsRefusedNeverCut) {
    const std::u16string tooLong = u"/" + std::u16string(2043, u'a') + u".Dat";  // 2048 units
    const std::u16string longest = u"/" + std::u16string(2042, u'a') + u".Dat";  // 2047 units
    // PathText holds at most 2047 units, so tooLong is one unit over and longest just fits.
    state_->CurrentPath.Assign(u"/before.Dat");

    // Both the save chooser and the load refuse the over-long answer with the cannot-open message
    // instead of cutting it, and CurrentPath keeps its old text.
    Answer(tooLong);
    EXPECT_FALSE(files_.ChooseDatSavePath());
    Answer(tooLong);
    EXPECT_EQ(files_.LoadDatFile(), 0);
    EXPECT_EQ(messages_, (std::vector<std::u16string>{CannotOpen(tooLong), CannotOpen(tooLong)}));
    EXPECT_EQ(state_->CurrentPath.Text(), u"/before.Dat");
    // SaveBinFile refuses the same path; its message is not checked and is cleared below.
    EXPECT_FALSE(files_.SaveBinFile(tooLong, Bytes{1}));

    Answer(longest);
    EXPECT_TRUE(files_.ChooseDatSavePath());
    EXPECT_EQ(state_->CurrentPath.Text(), longest);
    messages_.clear();
    EXPECT_FALSE(files_.MakeOutputName(kDatExtension));  // would need 2051 units
    // longest already ends in .Dat, so the output keeps that as .dat and appends .Dat; the message
    // names this would-be output.
    const std::u16string outputName = u"/" + std::u16string(2042, u'a') + u".dat.Dat";
    EXPECT_EQ(messages_, std::vector<std::u16string>{CannotOpen(outputName)});
    EXPECT_EQ(state_->CurrentPath.Text(), longest);
}

TEST_F(ImageFilesTest, OutputNamesEditCurrentPath) {
    // MakeOutputName edits CurrentPath in place: .BIN becomes .Dat, and a name already ending in
    // dat keeps it lowercased and gains .Dat; the dot in the folder name is not taken as an
    // extension.
    state_->CurrentPath.Assign(u"/data/fw.old/Cfg.BIN");
    EXPECT_TRUE(files_.MakeOutputName(kDatExtension));
    EXPECT_EQ(state_->CurrentPath.Text(), u"/data/fw.old/Cfg.Dat");
    EXPECT_TRUE(files_.MakeOutputName(kDatExtension));
    EXPECT_EQ(state_->CurrentPath.Text(), u"/data/fw.old/Cfg.dat.Dat");
    state_->CurrentPath.Assign(u"/data/srom.txt");
    // MakeSuffixedOutputName drops the extension and adds the suffix before the new one.
    EXPECT_TRUE(files_.MakeSuffixedOutputName(kAsmExtension));
    EXPECT_EQ(state_->CurrentPath.Text(), u"/data/srom_Tovik.asm");
}

// ---- text files -------------------------------------------------------------------------------

TEST_F(ImageFilesTest, TextFilesAreWrittenWithCrLfAndReadWithEitherLineEnd) {
    // Each LF becomes CR LF on writing.
    ASSERT_TRUE(files_.SaveTextFile(PathOf(u"out.Txt"), "0x0000 0x12\n0x0001 0x34\n"));
    EXPECT_EQ(Content(PathOf(u"out.Txt")),
              (Bytes{'0', 'x', '0', '0', '0', '0', ' ', '0', 'x', '1', '2', '\r', '\n',
                     '0', 'x', '0', '0', '0', '1', ' ', '0', 'x', '3', '4', '\r', '\n'}));
    Answer(PathOf(u"out.Txt"));
    // Reading splits at the line ends and drops them.
    EXPECT_EQ(files_.LoadTextFile(ImageFileDialog::EepromTextOpen, 100),
              (std::vector<std::string>{"0x0000 0x12", "0x0001 0x34"}));
    // A file with LF alone gives the same kind of lines.
    Answer(MakeFile(u"unix.txt", Bytes{'a', '\n', 'b', '\n'}));
    EXPECT_EQ(files_.LoadTextFile(ImageFileDialog::SromTextOpen, 100),
              (std::vector<std::string>{"a", "b"}));
    // Each text load sets CurrentPath to the file read.
    EXPECT_EQ(state_->CurrentPath.Text(), PathOf(u"unix.txt"));
    EXPECT_TRUE(messages_.empty());

    Answer(PathOf(u"unix.txt"));
    // unix.txt holds four bytes in two lines; with the limit at 3 the load gives nullopt and the
    // length error, while the limit of 100 above let it through.
    EXPECT_EQ(files_.LoadTextFile(ImageFileDialog::SromTextOpen, 3), std::nullopt);
    EXPECT_EQ(messages_, std::vector<std::u16string>{std::u16string(kFileLengthError)});
}

// ---- wired to the program's message routine -----------------------------------------------------

TEST_F(ImageFilesTest, MessagesGoThroughShowErrorAsErrorBoxes) {
    // Wired as the program wires it: each message goes to ShowError, which the headless backend
    // records as a box.
    ImageFiles wired(*state_, dialog_,
                     [this](std::u16string_view text) { ShowError(dialog_, text); });
    Answer(PathOf(u"absent.Dat"));
    EXPECT_EQ(wired.LoadDatFile(), 0);
    const auto boxes = backend_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box text is the cannot-open message followed by the path, under the program's caption
    // with the error icon.
    EXPECT_EQ(boxes[0].request.text, u"不能打開檔案: " + PathOf(u"absent.Dat"));
    EXPECT_EQ(boxes[0].request.caption, u"Frimware Update Message");
    EXPECT_EQ(boxes[0].request.icon, platform::BoxIcon::Error);
}

}  // namespace
}  // namespace imagefiles
