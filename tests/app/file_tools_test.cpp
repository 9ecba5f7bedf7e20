// The file tools through the engineering window: the buttons reach the image-file layer with its
// dialogs and messages, on the headless backend and real files in a folder of the test's own.
#include "app/file_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/ostrel_dlg.h"
#include "app/resources/dialog_103.h"
#include "app_support/control_ids.h"
#include "imagefiles/image_formats.h"
#include "imagefiles/merge_dialog.h"
#include "platform/simbus.h"
#include "platform/text.h"
#include "platform/ui/headless/headless_backend.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
namespace ids = control_ids;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;
using Bytes = std::vector<uint8_t>;

// The fixture installs a fresh empty SimBus and makes a folder named after the process id and the
// test's name, so tests and concurrent runs do not share files.
class FileToolsTest : public ::testing::Test {
  protected:
    FileToolsTest() {
        platform::InstallHidBus(std::make_shared<platform::SimBus>());
        folder_ = fs::temp_directory_path() /
                  ("ostrel-file-tools-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor; the bus
    // is uninstalled after the folder is gone.
    ~FileToolsTest() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        platform::InstallHidBus(nullptr);
    }

    // Binary mode keeps the bytes as given. An existing file is truncated first, which lets the
    // tests rewrite inputs between rounds.
    void Write(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Reads every byte; a file that does not exist gives an empty vector.
    static Bytes Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the engineering window; the user clicks the button once and closes the window. The
    // chip model, when given, is chosen before the click.
    void ClickInEngineeringWindow(int id, std::optional<uint16_t> chip = std::nullopt) {
        // Each call makes a new engineering-mode window, so window state starts fresh. The
        // backend's queued answers and records carry over from call to call.
        COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
        // id is captured by value. A failing SetChipModel ASSERT leaves the callback before the
        // click.
        backend_.SetUser(dialog.Template().id, [&, id](HeadlessWindow& window) {
            if (chip) {
                ASSERT_TRUE(dialog.Tovik().SetChipModel(*chip));
            }
            // Click returns true only when the click reached the control; Exit is clicked either
            // way to close the window.
            EXPECT_TRUE(window.Click(id));
            window.Click(ids::kExit);
        });
        dialog.DoModal();
    }

    void WriteText(const fs::path& path, const std::string& text) {
        Write(path, Bytes(text.begin(), text.end()));
    }
    static std::string ReadText(const fs::path& path) {
        const Bytes bytes = Read(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // Queues one answer for the next file dialog; answers are taken in the order queued.
    void Answer(const fs::path& path) { backend_.QueueFileAnswer(path.u16string()); }
    // The names in the test's folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Only the texts, in the order the boxes were shown, so a test compares the whole sequence of
    // messages at once.
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& box : backend_.Boxes()) texts.push_back(box.request.text);
        return texts;
    }

    // The texts of the question before replacing files and of the box after writing them.
    static std::u16string Listing(std::u16string_view title, std::vector<fs::path> paths) {
        // Title, then each path on its own line: Written({"/t/a.Dat"}) gives the title, a newline
        // and "/t/a.Dat", with no newline at the end.
        std::u16string text(title);
        for (const fs::path& path : paths) text += u"\n" + path.u16string();
        return text;
    }
    static std::u16string ReplaceQuestion(std::vector<fs::path> paths) {
        return Listing(kReplaceFilesQuestion, std::move(paths));
    }
    static std::u16string Written(std::vector<fs::path> paths) {
        return Listing(u"已寫入檔案:", std::move(paths));
    }

    HeadlessBackend backend_;
    fs::path folder_;
};

TEST_F(FileToolsTest, BinToDatWritesTheRecordsBesideTheImage) {
    Write(folder_ / "eeprom.bin", {0x11, 0x22, 0x33});
    backend_.QueueFileAnswer((folder_ / "eeprom.bin").u16string());
    ClickInEngineeringWindow(ids::kBinConvertButton);

    // One information box that names the single output, the image's stem with "Dat" as its
    // extension.
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Written({folder_ / "eeprom.Dat"})});
    EXPECT_EQ(backend_.Boxes()[0].request.icon, platform::BoxIcon::Information);
    const Bytes expected = {0x03, 0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x22, 0x02, 0x00, 0x33};
    EXPECT_EQ(Read(folder_ / "eeprom.Dat"), expected);
    ASSERT_EQ(backend_.FileDialogs().size(), 1u);
    EXPECT_EQ(backend_.FileDialogs()[0].request.filter,
              u"Eeprom/Flash Image File (*.Bin)|*.bin|All Files (*.*)|*.*||");
}

// A .dat input keeps its name and gets ".Dat" appended, so the output is cfg.dat.Dat and the input
// is left as it was.
TEST_F(FileToolsTest, BinToDatKeepsADatInputAndAddsTheExtensionBehindIt) {
    Write(folder_ / "cfg.dat", {0x7F});
    backend_.QueueFileAnswer((folder_ / "cfg.dat").u16string());
    ClickInEngineeringWindow(ids::kBinConvertButton);
    EXPECT_EQ(Read(folder_ / "cfg.dat"), Bytes{0x7F});  // the input is never overwritten
    EXPECT_EQ(Read(folder_ / "cfg.dat.Dat"), (Bytes{0x01, 0x00, 0x00, 0x00, 0x7F}));
}

// An empty image gives one box, the same one the over-long inputs get, and no .Dat file.
TEST_F(FileToolsTest, BinToDatReportsAnEmptyImageAndWritesNothing) {
    Write(folder_ / "empty.bin", {});
    backend_.QueueFileAnswer((folder_ / "empty.bin").u16string());
    ClickInEngineeringWindow(ids::kBinConvertButton);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案長度錯誤"});
    EXPECT_FALSE(fs::exists(folder_ / "empty.Dat"));
}

TEST_F(FileToolsTest, BinToDatCancelledShowsAndWritesNothing) {
    // An answer of nullopt cancels the open dialog: no box is shown and the folder stays empty.
    backend_.QueueFileAnswer(std::nullopt);
    ClickInEngineeringWindow(ids::kBinConvertButton);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(fs::is_empty(folder_));
}

// ---- Helpers of the conversion tests ----

Bytes Dat(const std::vector<std::pair<uint16_t, uint8_t>>& records) {
    // Builds the expected .Dat bytes through the library's own record type and serializer, so the
    // tests compare against its format.
    std::vector<imagefiles::SEepromRecord> list;
    for (const auto& [address, value] : records)
        list.push_back(imagefiles::SEepromRecord::At(address, value));
    return imagefiles::SerializeDat(list);
}

std::string Repeat(const std::string& word, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += word;
    return text;
}

std::size_t CrLfLines(const std::string& text) {
    // Counts "\r\n" pairs, not lines: a last line without CRLF, or a bare "\n", is not counted.
    // Each search resumes past the pair just found.
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// The image's checksum byte and the last byte of every sector but the last sum to zero.
bool ChecksumHolds(const Bytes& image, std::size_t offset, std::size_t area) {
    // The area is split into 2048-byte sectors from offset. For area 0x6000, which is 12 sectors,
    // the sum takes the last byte of sectors 0 to 10 (offset+2047 up to offset+0x57FF) plus
    // offset+0x5FFE. The area's final byte, offset+0x5FFF, is left out. An area under 2048 bytes
    // skips the loop.
    unsigned sum = 0;
    for (std::size_t k = 0; k + 1 < area / 2048; ++k) sum += image[offset + 2048 * k + 2047];
    sum += image[offset + area - 2];
    return sum % 256 == 0;
}

TEST_F(FileToolsTest, SromConversionsWriteTheTablesAndTheDatBesideTheText) {
    struct Case {
        int button;
        const char* output;
        std::optional<std::string> golden;
        Bytes bytes;
    };
    // All three buttons read the same SROM text, and each output takes the input's stem with
    // "_Tovik" added.
    const Case cases[] = {
        {ids::kAsmConvertButton, "srom_Tovik.asm", "srom_Tovik.asm", {}},
        {ids::kCConvertButton, "srom_Tovik.Tbl", "srom_Tovik.Tbl", {}},
        {ids::kDatConvertButton,
         "srom_Tovik.Dat",
         std::nullopt,
         {0x03, 0x00, 0x00, 0x14, 0x12, 0x01, 0x14, 0x34, 0x02, 0x14, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Each case starts from an empty folder and no records, so files and boxes of the case
        // before cannot satisfy it.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        backend_.ClearRecords();
        // Mixes LF, CRLF and no final newline, and ends in "0X156". The expected .Dat bytes end in
        // 0x56 for it: the uppercase prefix is read and only the low byte is kept.
        WriteText(folder_ / "srom.txt", "0x12\n0x34\r\n0X156");
        Answer(folder_ / "srom.txt");
        ClickInEngineeringWindow(c.button);
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Written({folder_ / c.output})});
        ASSERT_EQ(backend_.FileDialogs().size(), 1u);
        EXPECT_EQ(backend_.FileDialogs()[0].request.filter,
                  u"Avago SROM File (*.txt)|*.txt|All Files (*.*)|*.*||");
        // The .asm and .Tbl outputs are compared byte for byte with golden files from
        // OSTREL_GOLDEN_DIR; the .Dat output is compared with the bytes in the case.
        if (c.golden) {
            EXPECT_EQ(Read(folder_ / c.output), Read(fs::path(OSTREL_GOLDEN_DIR) / *c.golden));
        } else
            EXPECT_EQ(Read(folder_ / c.output), c.bytes);
    }
}

// Each refused input gives exactly one box and leaves in.txt as the only file. The over-count
// cases use 8193 values or pairs. The last case is one byte over kMaxTextFileBytes, all spaces,
// and still gets the length box rather than the format box.
TEST_F(FileToolsTest, RefusedTextInputsShowTheirMessageAndWriteNothing) {
    struct Case {
        const char* what;
        int button;
        std::string text;
        std::u16string message;
    };
    const Case cases[] = {
        {"asm: not hexadecimal", ids::kAsmConvertButton, "0x12 0x34 zz", u"檔案格式錯誤"},
        {"C table: a comment", ids::kCConvertButton, "; SROM\n0x12", u"檔案格式錯誤"},
        {"dat: 8193 bytes", ids::kDatConvertButton, Repeat("0x01\n", 8193), u"檔案長度錯誤"},
        {"txt: an address without value", ids::kTxtConvertButton, "0x10 0x01\n0x11",
         u"檔案格式錯誤"},
        {"txt: 8193 pairs", ids::kTxtConvertButton, Repeat("0x10 0x01\r\n", 8193), u"檔案長度錯誤"},
        {"txt: a word", ids::kTxtConvertButton, "0x10 0x01\nend", u"檔案格式錯誤"},
        {"split: not hexadecimal", ids::kSplit2KButton, "1 2 3 0x", u"檔案格式錯誤"},
        {"C table: over-long file", ids::kCConvertButton,
         std::string(imagefiles::kMaxTextFileBytes + 1, ' '), u"檔案長度錯誤"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        backend_.ClearRecords();
        WriteText(folder_ / "in.txt", c.text);
        Answer(folder_ / "in.txt");
        ClickInEngineeringWindow(c.button);
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{c.message});
        EXPECT_EQ(Files(), std::vector<std::string>{"in.txt"});
    }
}

// A 0x1A byte ends the text: the second 0x1A and the comment after it in the EEPROM case are not
// read. The split case shows each value written back as "0x" and two uppercase hex digits with
// CRLF.
TEST_F(FileToolsTest, TextsEndingInADosEndOfFileMarkAreReadUpToIt) {
    struct Case {
        const char* what;
        int button;
        std::string text;
        const char* output;
        Bytes bytes;
    };
    const Case cases[] = {
        {"SROM to .Dat", ids::kDatConvertButton, "0x12\r\n0x34\r\n\x1A", "in_Tovik.Dat",
         Dat({{0x1400, 0x12}, {0x1401, 0x34}})},
        {"EEPROM text to .Dat", ids::kTxtConvertButton,
         "0x0010 0x01\r\n0x8019 0x05\r\n\x1A\x1A; old editor's tail", "in.Dat",
         Dat({{0x0010, 0x01}, {0x8019, 0x05}})},
        {"split", ids::kSplit2KButton, "1\r\n2\x1A", "in_0.txt",
         Bytes{'0', 'x', '0', '1', '\r', '\n', '0', 'x', '0', '2', '\r', '\n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        backend_.ClearRecords();
        WriteText(folder_ / "in.txt", c.text);
        Answer(folder_ / "in.txt");
        ClickInEngineeringWindow(c.button);
        // Only a box with the Error icon fails here; the box that lists the written file may still
        // appear.
        for (const auto& box : backend_.Boxes()) {
            EXPECT_NE(box.request.icon, platform::BoxIcon::Error)
                << platform::ToUtf8(box.request.text);
        }
        EXPECT_EQ(Read(folder_ / c.output), c.bytes);
    }
}

// The records are not in address order. The text keeps them in file order, one "0xAAAA 0xVV" line
// with CRLF each, and converting that text back gives the same bytes. The names differ from the
// input only in letter case (.dat, .Txt, .Dat), so on a case-sensitive file system they are
// separate files.
TEST_F(FileToolsTest, DatToVisibleTextAndBackGivesTheSameRecords) {
    const Bytes dat = Dat({{0x0019, 0x05}, {0x0100, 0xAB}, {0x0101, 0x00}, {0x0018, 0xFF}});
    Write(folder_ / "cfg.dat", dat);

    Answer(folder_ / "cfg.dat");
    ClickInEngineeringWindow(ids::kDatToTxtButton);
    EXPECT_EQ(ReadText(folder_ / "cfg.Txt"),
              "0x0019 0x05\r\n0x0100 0xAB\r\n0x0101 0x00\r\n0x0018 0xFF\r\n");
    Answer(folder_ / "cfg.Txt");
    ClickInEngineeringWindow(ids::kTxtConvertButton);
    EXPECT_EQ(Read(folder_ / "cfg.Dat"), dat);

    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{Written({folder_ / "cfg.Txt"}),
                                                       Written({folder_ / "cfg.Dat"})}));

    // The second round replaces the files of the first: the user says Yes twice.
    backend_.ClearRecords();
    // Three answers for two conversions: Yes to the question about cfg.Txt, Ok for the first
    // written box, and Yes to the question about cfg.Dat. The last written box finds the queue
    // empty.
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    backend_.QueueBoxAnswer(platform::BoxResult::Ok);
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    Answer(folder_ / "cfg.dat");
    // This variant prints 0x0019 and 0x0101 as 0x8019 and 0x8101 and leaves 0x0100 and 0x0018 as
    // they are; the text converted back keeps those changed addresses.
    ClickInEngineeringWindow(ids::kDatToETxtButton);
    EXPECT_EQ(ReadText(folder_ / "cfg.Txt"),
              "0x8019 0x05\r\n0x0100 0xAB\r\n0x8101 0x00\r\n0x0018 0xFF\r\n");
    Answer(folder_ / "cfg.Txt");
    ClickInEngineeringWindow(ids::kTxtConvertButton);
    EXPECT_EQ(Read(folder_ / "cfg.Dat"),
              Dat({{0x8019, 0x05}, {0x0100, 0xAB}, {0x8101, 0x00}, {0x0018, 0xFF}}));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::u16string>{
                  ReplaceQuestion({folder_ / "cfg.Txt"}), Written({folder_ / "cfg.Txt"}),
                  ReplaceQuestion({folder_ / "cfg.Dat"}), Written({folder_ / "cfg.Dat"})}));
    EXPECT_EQ(Read(folder_ / "cfg.dat"), dat);  // the input is never overwritten
}

// 300 bytes go through .Dat and the visible text and back. The first .Dat is renamed, so the text
// conversion writes ee.Dat anew without a replace question, and the two .Dat files can then be
// compared.
TEST_F(FileToolsTest, BinToDatAndBackThroughTheVisibleText) {
    Bytes image(300);
    // i * 3 wraps at 256, so index 86 gives 2.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3);
    Write(folder_ / "ee.bin", image);
    Answer(folder_ / "ee.bin");
    ClickInEngineeringWindow(ids::kBinConvertButton);
    Answer(folder_ / "ee.Dat");
    ClickInEngineeringWindow(ids::kDatToTxtButton);
    // One CRLF line per record, so each of the 300 image bytes became one record.
    EXPECT_EQ(CrLfLines(ReadText(folder_ / "ee.Txt")), 300u);
    fs::rename(folder_ / "ee.Dat", folder_ / "first.Dat");
    Answer(folder_ / "ee.Txt");
    ClickInEngineeringWindow(ids::kTxtConvertButton);
    EXPECT_EQ(Read(folder_ / "ee.Dat"), Read(folder_ / "first.Dat"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{Written({folder_ / "ee.Dat"}),
                                                       Written({folder_ / "ee.Txt"}),
                                                       Written({folder_ / "ee.Dat"})}));
}

TEST_F(FileToolsTest, ProfileTablesOfAShortImageShowErasedBytesPastItsEnd) {
    // long.bin is converted only to fill the shared image buffer with 0x1000 zeros. prof.bin,
    // 0x200 bytes of 0x11, must then show 0xFF past its end, not those zeros.
    Write(folder_ / "long.bin", Bytes(0x1000, 0x00));  // leaves zeros in the image buffer
    Write(folder_ / "prof.bin", Bytes(0x200, 0x11));
    Answer(folder_ / "long.bin");
    ClickInEngineeringWindow(ids::kBinConvertButton);
    Answer(folder_ / "prof.bin");
    ClickInEngineeringWindow(ids::kBinToCButton);

    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                              Written({folder_ / "long.Dat"}),
                              Written({folder_ / "prof.Data.Txt", folder_ / "prof.Name.Txt"})}));
    const std::string data = ReadText(folder_ / "prof.Data.Txt");
    // Ten profiles: 153 CRLF lines each in the data file and 69 each in the name file.
    EXPECT_EQ(CrLfLines(data), 10u * 153u);
    EXPECT_TRUE(data.starts_with("\t//  Data: Profile #0\r\n\t{\r\n\t\t{ 0x0100, 0x11 },\r\n"));
    EXPECT_NE(data.find("\t\t{ 0x0200, 0xFF },\r\n"), std::string::npos);
    // An entry holding 0xFF is present and none holds 0x00, so none of long.bin's zeros reached
    // the tables.
    EXPECT_EQ(data.find("0x00 }"), std::string::npos);
    const std::string name = ReadText(folder_ / "prof.Name.Txt");
    EXPECT_EQ(CrLfLines(name), 10u * 69u);
    EXPECT_NE(name.find("\t\t{ 0x01FF, 0x11 },\r\n"), std::string::npos);
    EXPECT_TRUE(name.ends_with("\t\t{ 0x0AFF, 0xFF },\r\n\t},\r\n\r\n"));
}

// ---- What the conversions write ----

// Every conversion writes beside its input or in the current folder, with no save dialog: a file
// that exists there is replaced only after the user said Yes to a question naming it, and every
// conversion says at the end which files it wrote.
TEST_F(FileToolsTest, ConversionsAskBeforeReplacingAFileTheUserDidNotChoose) {
    // Each case lists its inputs, the answers for its open dialogs, the outputs in the order
    // written, and which outputs exist beforehand.
    struct Case {
        const char* what;
        int button;
        std::vector<std::pair<std::string, Bytes>> inputs;
        std::vector<std::string> answers;   // the open dialogs
        std::vector<std::string> outputs;   // what the conversion writes, in order
        std::vector<std::string> existing;  // outputs there before, each holding "old"
        // A chip model is given only to the tools that use one.
        std::optional<uint16_t> chip = std::nullopt;
    };
    // One CRLF line with two hex values, read by each tool that takes a text file.
    const Bytes text = {'0', 'x', '1', '0', ' ', '0', 'x', '0', '1', '\r', '\n'};
    std::string values;
    // 3000 values give the split two outputs: srom_0.txt with 2048 values and srom_1.txt with 952.
    for (int i = 0; i < 3000; ++i) values += "0x01\r\n";
    const Case cases[] = {
        {"BIN格式轉換",
         ids::kBinConvertButton,
         {{"ee.bin", {1, 2, 3}}},
         {"ee.bin"},
         {"ee.Dat"},
         {"ee.Dat"}},
        {"TXT格式轉換",
         ids::kTxtConvertButton,
         {{"cfg.txt", text}},
         {"cfg.txt"},
         {"cfg.Dat"},
         {"cfg.Dat"}},
        {"DAT轉可視TXT",
         ids::kDatToTxtButton,
         {{"cfg.dat", Dat({{1, 2}})}},
         {"cfg.dat"},
         {"cfg.Txt"},
         {"cfg.Txt"}},
        {"DAT轉可視eTXT",
         ids::kDatToETxtButton,
         {{"cfg.dat", Dat({{1, 2}})}},
         {"cfg.dat"},
         {"cfg.Txt"},
         {"cfg.Txt"}},
        {"BIN轉 C",
         ids::kBinToCButton,
         {{"prof.bin", Bytes(0x200, 0x11)}},
         {"prof.bin"},
         {"prof.Data.Txt", "prof.Name.Txt"},
         {"prof.Name.Txt"}},
        {".ASM格式轉換",
         ids::kAsmConvertButton,
         {{"srom.txt", text}},
         {"srom.txt"},
         {"srom_Tovik.asm"},
         {"srom_Tovik.asm"}},
        {".C 格式轉換",
         ids::kCConvertButton,
         {{"srom.txt", text}},
         {"srom.txt"},
         {"srom_Tovik.Tbl"},
         {"srom_Tovik.Tbl"}},
        {".DAT格式轉換",
         ids::kDatConvertButton,
         {{"srom.txt", text}},
         {"srom.txt"},
         {"srom_Tovik.Dat"},
         {"srom_Tovik.Dat"}},
        {"分割成2K檔案",
         ids::kSplit2KButton,
         {{"srom.txt", Bytes(values.begin(), values.end())}},
         {"srom.txt"},
         {"srom_0.txt", "srom_1.txt"},
         {"srom_1.txt"}},
        {"24C128W",
         ids::k24C128WButton,
         {{"cfg.dat", Dat({{1, 2}})}},
         {"cfg.dat"},
         {"cfg.Bin"},
         {"cfg.Bin"},
         0x3300},
        {"程式合併",
         ids::kMergeProgramButton,
         {{"boot.bin", Bytes(0x100, 0xB0)}, {"app.bin", Bytes(0x100, 0xA0)}},
         {"boot.bin", "app.bin"},
         {"Firmware.Bin"},
         {"Firmware.Bin"},
         0x3300},
        {"軔體檔案加密",
         ids::kEncryptFirmwareButton,
         {{"fw.bin", Bytes(0x100, 0x12)}},
         {"fw.bin"},
         {"fw.bin"},
         {},
         0x3300},
    };
    for (const Case& c : cases) {
        // Each case runs twice: once with no answer queued, so the question gets no Yes, and once
        // with Yes.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (yes ? ", Yes" : ", no answer"));
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            backend_.ClearRecords();
            for (const auto& [name, bytes] : c.inputs) Write(folder_ / name, bytes);
            // Outputs listed as existing are written after the inputs and hold "old".
            for (const std::string& name : c.existing) WriteText(folder_ / name, "old");
            // Names and contents before the click, to show that a No leaves the folder exactly as
            // it was.
            const std::vector<std::string> before = Files();
            std::vector<Bytes> contents;
            for (const std::string& name : before) contents.push_back(Read(folder_ / name));
            for (const std::string& name : c.answers) Answer(folder_ / name);
            if (yes)
                backend_.QueueBoxAnswer(platform::BoxResult::Yes);
            ClickInEngineeringWindow(c.button, c.chip);

            // The question names only outputs already present. For the encryption tool that is
            // fw.bin itself, the chosen input; for the profile tables it is only prof.Name.Txt,
            // though two files are written.
            std::vector<fs::path> replaced;  // the outputs that were there
            for (const std::string& name : c.outputs) {
                if (std::find(before.begin(), before.end(), name) != before.end())
                    replaced.push_back(folder_ / name);
            }
            // With no box, the indexing below would read past the end, so the case is reported and
            // skipped.
            if (backend_.Boxes().empty()) {
                ADD_FAILURE() << "no question";
                continue;
            }
            const platform::BoxRequest question = backend_.Boxes()[0].request;
            EXPECT_EQ(question.text, ReplaceQuestion(replaced));
            EXPECT_EQ(question.icon, platform::BoxIcon::Question);
            EXPECT_EQ(question.buttons, platform::BoxButtons::YesNo);
            // The question defaults to No; the round with no answer queued relies on that and
            // expects nothing written.
            EXPECT_TRUE(question.defaultNo);
            if (!yes) {  // No, the default: nothing at all is written
                // Only the question was shown, and every file, input or old output, keeps its name
                // and bytes.
                EXPECT_EQ(backend_.Boxes().size(), 1u);
                EXPECT_EQ(Files(), before);
                for (std::size_t i = 0; i < before.size(); ++i) {
                    EXPECT_EQ(Read(folder_ / before[i]), contents[i]) << before[i];
                }
                continue;
            }
            std::vector<fs::path> written;
            for (const std::string& name : c.outputs) written.push_back(folder_ / name);
            // On Yes there are exactly two boxes: the question, then the list of every output
            // written, new ones included.
            EXPECT_EQ(BoxTexts(),
                      (std::vector<std::u16string>{ReplaceQuestion(replaced), Written(written)}));
            for (const fs::path& path : replaced) {
                EXPECT_NE(ReadText(path), "old") << path;
            }
        }
    }
}

// A user who may write the folder but not the file: the conversion must not replace it, even
// after he said Yes, and a file that he may write keeps its mode. Root may write any file, so
// the conversion runs as an unprivileged user in a child process.
TEST_F(FileToolsTest, AConversionNeverReplacesAFileTheUserMayNotWrite) {
    // ee.bin's output ee.Dat already exists read-only (0444), and one.dat's output one.Txt already
    // exists with mode 0640.
    const fs::path image = folder_ / "ee.bin";
    const fs::path readOnly = folder_ / "ee.Dat";
    const fs::path records = folder_ / "one.dat";
    const fs::path writable = folder_ / "one.Txt";
    Write(image, {0x11, 0x22});
    Write(records, Dat({{0x0000, 0x11}}));
    WriteText(readOnly, "old");
    WriteText(writable, "old");
    fs::permissions(readOnly, fs::perms(0444));
    fs::permissions(writable, fs::perms(0640));
    test_support::GiveToUnprivilegedChild(folder_);

    // The parent's test does not see the child's failures, so the lambda returns 1 when any
    // expectation failed in the child, and the parent checks the exit status.
    const int status = test_support::RunInChild(
        [&] {
            // Said before anything is asked or written.
            Answer(image);
            ClickInEngineeringWindow(ids::kBinConvertButton);
            // A single box, the refusal naming ee.Dat: no replace question is asked for a file
            // that cannot be written.
            EXPECT_EQ(BoxTexts(),
                      (std::vector<std::u16string>{u"無法寫入此檔案: " + readOnly.u16string()}));
            backend_.ClearRecords();
            Answer(records);
            // Yes is queued for the question about one.Txt.
            backend_.QueueBoxAnswer(platform::BoxResult::Yes);
            ClickInEngineeringWindow(ids::kDatToTxtButton);
            EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{ReplaceQuestion({writable}),
                                                               Written({writable})}));
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.unprivileged = true});
    // WIFEXITED rejects a child killed by a signal, and WEXITSTATUS 0 means no expectation failed
    // in it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);

    // Back in the parent: the read-only file keeps its bytes and mode, the writable one gets the
    // new text and keeps 0640, and no extra file is left in the folder.
    EXPECT_EQ(ReadText(readOnly), "old");
    EXPECT_EQ(fs::status(readOnly).permissions(), fs::perms(0444));
    EXPECT_EQ(ReadText(writable), "0x0000 0x11\r\n");
    EXPECT_EQ(fs::status(writable).permissions(), fs::perms(0640));
    EXPECT_EQ(Files(), (std::vector<std::string>{"ee.Dat", "ee.bin", "one.Txt", "one.dat"}));
}

// Outputs into a folder the user may not write: the folder is named before any output is
// written, and the replace question is not asked for files that could not be replaced anyway.
TEST_F(FileToolsTest, AFolderTheUserMayNotWriteIsNamedBeforeAnyOutput) {
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    const fs::path image = locked / "profile.bin";
    Write(image, Bytes(64, 0x21));
    WriteText(locked / "profile.Name.Txt", "old");
    test_support::GiveToUnprivilegedChild(folder_);
    // Locked after the folder is handed over, so the child can read profile.bin but create nothing
    // in locked.
    fs::permissions(locked, fs::perms(0555));

    const int status = test_support::RunInChild(
        [&] {
            Answer(image);
            ClickInEngineeringWindow(ids::kBinToCButton);
            EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{u"無法在此資料夾寫入檔案: " +
                                                               locked.u16string()}));
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.unprivileged = true});
    // Write permission is given back before any check, so the fixture's remove_all can delete the
    // folder.
    fs::permissions(locked, fs::perms(0755));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);
    // profile.Name.Txt exists, yet no question about it was shown, and neither output was written.
    EXPECT_EQ(ReadText(locked / "profile.Name.Txt"), "old");
    EXPECT_FALSE(fs::exists(locked / "profile.Data.Txt"));
}

// A save that passes the process's file-size limit (a full disk, a quota) gets the write error:
// the program reports it with the save's message, leaves no temporary file, and goes on.
TEST_F(FileToolsTest, ASaveOverTheFileSizeLimitIsReportedAndLeavesNoTemporaryFile) {
    Write(folder_ / "ee.bin", Bytes(300, 0x5A));
    const int status = test_support::RunInChild(
        [&] {
            Answer(folder_ / "ee.bin");
            ClickInEngineeringWindow(ids::kBinConvertButton);
            // The count is out, the records are not: the ".Dat" save's format error.
            EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案格式錯誤"});
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        {.fileSizeLimit = 100});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test_support::DescribeStatus(status);
    // Only the input remains: the failed save left no output and no temporary file.
    EXPECT_EQ(Files(), std::vector<std::string>{"ee.bin"});
}

// Every file dialog opens in the folder of the last file chosen, across commands.
TEST_F(FileToolsTest, FileDialogsOpenWhereTheLastFileWasChosen) {
    fs::create_directories(folder_ / "in");
    Write(folder_ / "in" / "a.bin", Bytes(16, 0x11));
    Answer(folder_ / "in" / "a.bin");
    // One window for both clicks, so the folder remembered after the first dialog is the one the
    // second dialog opens in.
    COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
    backend_.SetUser(dialog.Template().id, [&](HeadlessWindow& window) {
        EXPECT_TRUE(window.Click(ids::kBinConvertButton));
        EXPECT_TRUE(window.Click(ids::kDatToTxtButton));  // cancelled: nothing answers it
        window.Click(ids::kExit);
    });
    dialog.DoModal();
    const auto dialogs = backend_.FileDialogs();
    ASSERT_GE(dialogs.size(), 2u);
    // Only the last dialog's folder is checked, the one opened after a.bin was chosen.
    EXPECT_EQ(dialogs.back().request.folder, (folder_ / "in").u16string());
}

// ---- The merge dialog ----

class MergeDialogTest : public FileToolsTest {
  protected:
    // The merge dialog's user clicks these buttons in turn.
    void Merge(std::vector<int> clicks) {
        // The callback runs when the merge dialog opens inside the engineering window's click. It
        // checks the merge caption, then clicks the given control ids in turn.
        backend_.SetUser(kMergeDialogTemplateId, [clicks](HeadlessWindow& window) {
            EXPECT_EQ(window.Template().caption, u"合併檔案");
            for (int id : clicks) EXPECT_TRUE(window.Click(id)) << id;
        });
        ClickInEngineeringWindow(ids::kMergeFilesButton);
    }
};

// The empty .Dat adds no records. The others are appended in the order added, and the repeated
// address 0x10 is kept twice. The fourth answer goes to the save dialog.
TEST_F(MergeDialogTest, AppendsTheFilesInTurnAndSavesThemAsOne) {
    Write(folder_ / "a.dat", Dat({{0x10, 1}, {0x11, 2}, {0x12, 3}}));
    Write(folder_ / "b.dat", Dat({{0x8019, 4}, {0x10, 5}}));
    Write(folder_ / "empty.dat", Dat({}));
    for (const char* name : {"a.dat", "empty.dat", "b.dat", "out.dat"}) Answer(folder_ / name);
    Merge({3, 3, 3, 1});

    // The file was chosen in the save dialog, which asked about replacing it: no question here.
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Written({folder_ / "out.dat"})});
    ASSERT_EQ(backend_.Boxes().size(), 1u);
    EXPECT_EQ(backend_.Boxes()[0].templateId, kMergeDialogTemplateId);  // the dialog's own box
    EXPECT_EQ(backend_.Boxes()[0].request.icon, platform::BoxIcon::Information);
    EXPECT_EQ(Read(folder_ / "out.dat"),
              Dat({{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x8019, 4}, {0x10, 5}}));
    // Four dialogs: three opens for the added files, then the save dialog.
    ASSERT_EQ(backend_.FileDialogs().size(), 4u);
    EXPECT_EQ(backend_.FileDialogs()[3].request.kind, platform::ui::FileDialogKind::Save);
    EXPECT_EQ(backend_.FileDialogs()[3].request.filter,
              u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||");
}

// The list shows each file added with its record count and the total; a refused file is not
// listed.
TEST_F(MergeDialogTest, ListsTheFilesAddedWithTheirRecordCounts) {
    // short.dat is refused when added, so the list holds only a.dat and b.dat, and the total is 3
    // + 2 = 5.
    Write(folder_ / "a.dat", Dat({{0x10, 1}, {0x11, 2}, {0x12, 3}}));
    Write(folder_ / "short.dat", Bytes{0x03, 0x00, 1, 2});
    Write(folder_ / "b.dat", Dat({{0x8019, 4}, {0x10, 5}}));
    for (const char* name : {"a.dat", "short.dat", "b.dat"}) Answer(folder_ / name);
    std::u16string listed;
    backend_.SetUser(kMergeDialogTemplateId, [&](HeadlessWindow& window) {
        EXPECT_EQ(window.Control(imagefiles::kMergeFileList)->text, u"");
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(window.Click(imagefiles::kMergeAddButton));
        listed = window.Control(imagefiles::kMergeFileList)->text;
        EXPECT_TRUE(window.Click(imagefiles::kMergeCancelButton));
    });
    ClickInEngineeringWindow(ids::kMergeFilesButton);
    // Each line is the path, two spaces and the count in parentheses, then CRLF; the total line
    // has no CRLF after it.
    EXPECT_EQ(listed, (folder_ / "a.dat").u16string() + u"  (3 筆記錄)\r\n" +
                          (folder_ / "b.dat").u16string() + u"  (2 筆記錄)\r\n合計 5 筆記錄");
}

// 8000 records are accepted. Adding 193 more would make 8193 and is refused; adding 192 makes
// exactly 8192 and is accepted.
TEST_F(MergeDialogTest, RefusesAFileThatWouldPassEightThousandRecords) {
    std::vector<std::pair<uint16_t, uint8_t>> many;
    for (int i = 0; i < 8000; ++i) many.emplace_back(static_cast<uint16_t>(i), 0x42);
    Write(folder_ / "many.dat", Dat(many));
    std::vector<std::pair<uint16_t, uint8_t>> more(193, {0x1F00, 0x24});
    Write(folder_ / "more.dat", Dat(more));
    Write(folder_ / "fits.dat", Dat(std::vector<std::pair<uint16_t, uint8_t>>(192, {0x1F00, 7})));
    for (const char* name : {"many.dat", "more.dat", "fits.dat", "out.dat"}) Answer(folder_ / name);
    Merge({3, 3, 3, 1});

    // The refusal box comes first, while the merge dialog is open; the written box follows the
    // save.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::u16string>{u"檔案長度錯誤", Written({folder_ / "out.dat"})}));
    ASSERT_EQ(backend_.Boxes().size(), 2u);
    EXPECT_EQ(backend_.Boxes()[0].templateId, kMergeDialogTemplateId);  // the dialog's own box
    auto all = many;
    all.insert(all.end(), 192, {0x1F00, 7});
    EXPECT_EQ(Read(folder_ / "out.dat"), Dat(all));  // exactly 8192 records
}

// A save file that cannot be written loses nothing of the merge: the folder is named and the save
// dialog opens again.
TEST_F(MergeDialogTest, ASaveFileThatCannotBeWrittenIsChosenAgain) {
    // The first save answer lies in a folder that does not exist. The refusal names that folder
    // and adds a second paragraph, and the save dialog opens again for the third answer.
    Write(folder_ / "a.dat", Dat({{0x10, 1}, {0x11, 2}}));
    Answer(folder_ / "a.dat");
    Answer(folder_ / "missing" / "out.dat");
    Answer(folder_ / "out.dat");
    Merge({3, 1});
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{u"無法在此資料夾寫入檔案: " +
                                                           (folder_ / "missing").u16string() +
                                                           u"\n\n資料尚未存檔: 請另選一個檔案.",
                                                       Written({folder_ / "out.dat"})}));
    EXPECT_EQ(Read(folder_ / "out.dat"), Dat({{0x10, 1}, {0x11, 2}}));
    // One open dialog and two save dialogs.
    EXPECT_EQ(backend_.FileDialogs().size(), 3u);
}

// Three ways to write nothing. Confirming with an empty list shows one box and opens no save
// dialog. A refused add followed by cancel shows only the format box. A cancelled save dialog
// shows nothing.
TEST_F(MergeDialogTest, ConfirmWithoutFilesOrCancelWritesNothing) {
    Merge({1});
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"沒有加入合併的檔案"});
    EXPECT_TRUE(backend_.FileDialogs().empty());

    backend_.ClearRecords();
    Write(folder_ / "a.dat", Dat({{1, 1}}));
    Write(folder_ / "short.dat", Bytes{0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    Answer(folder_ / "a.dat");
    Answer(folder_ / "short.dat");
    Merge({3, 3, 2});
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案格式錯誤"});
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.dat", "short.dat"}));

    backend_.ClearRecords();
    Answer(folder_ / "a.dat");
    // nullopt answers the save dialog, which counts as cancelled.
    backend_.QueueFileAnswer(std::nullopt);  // the save dialog cancelled
    Merge({3, 1});
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.dat", "short.dat"}));
}

// ---- Program merge, comparisons, split, 24C128W, firmware checksum ----

TEST_F(FileToolsTest, ProgramMergeWritesFirmwareBinBesideTheApplicationFile) {
    struct Case {
        const char* what;
        uint16_t chip;
        const char* bootName;
        std::size_t bootBytes;
        std::size_t fileBytes;
        std::optional<uint8_t> version;
    };
    const Case cases[] = {
        {"0x3300, a 5000-byte boot file", 0x3300, "boot.bin", 5000, 0x8000, std::nullopt},
        {"0x2201", 0x2201, "boot.bin", 0x2000, 0xA000, std::nullopt},
        {"0x2901 with a version", 0x2901, "boot-v12.bin", 0x2000, 0x8000, 12},
        {"0x2901, the first tag counts", 0x2901, "boot-v3.1-v9.bin", 0x2000, 0x8000, 3},
        {"0x3300 ignores a version", 0x3300, "boot-v12.bin", 100, 0x8000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        // The boot file's folder name holds "-v9", and no case takes 9 from it: only the file name
        // gives a version.
        const fs::path bootFolder = folder_ / "x-v9";  // a folder's 'v' never gives a version
        const fs::path appFolder = folder_ / "app";
        fs::create_directories(bootFolder);
        fs::create_directories(appFolder);
        backend_.ClearRecords();
        Write(bootFolder / c.bootName, Bytes(c.bootBytes, 0xB0));
        Write(appFolder / "app.bin", Bytes(0x1000, 0xA0));
        Answer(bootFolder / c.bootName);
        Answer(appFolder / "app.bin");
        ClickInEngineeringWindow(ids::kMergeProgramButton, c.chip);

        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Written({appFolder / "Firmware.Bin"})});
        const Bytes image = Read(appFolder / "Firmware.Bin");
        ASSERT_EQ(image.size(), c.fileBytes);
        // For a versioned boot file the bytes from 0x1FFE on are not the boot file's, so only
        // 0x1FFE of them are counted, here 8190.
        const auto kept =
            static_cast<long>(c.version ? std::min<std::size_t>(c.bootBytes, 0x1FFE) : c.bootBytes);
        EXPECT_EQ(std::count(image.begin(), image.begin() + kept, 0xB0), kept);
        // Without a version, 0x1FFE holds the boot file's own byte when the file is 0x2000 long,
        // and padding otherwise: the 0x2201 case gives 0xB0 and the 100-byte 0x3300 case gives
        // 0xFF.
        const uint8_t versionMark = c.version ? 0x3C : (c.bootBytes == 0x2000 ? 0xB0 : 0xFF);
        EXPECT_EQ(image[0x1FFE], versionMark);
        if (c.version) {
            EXPECT_EQ(image[0x1FFF], *c.version);
        }
        // For the 5000- and 100-byte boot files, the byte right after the boot data is padding.
        if (c.bootBytes < 0x1FFE) {
            EXPECT_EQ(image[c.bootBytes], 0xFF);
        }
        EXPECT_EQ(image[0x2000], 0xA0);
        // The 0x1000-byte application ends before 0x3000, so padding follows it.
        EXPECT_EQ(image[0x3000], 0xFF);
        // 0x8000 - 0x2000 = 0x6000 for 0x3300 and 0x2901, and 0xA000 - 0x2000 = 0x8000 for 0x2201;
        // the marker and the checksum belong to this application area.
        const std::size_t area = c.fileBytes - 0x2000;
        EXPECT_EQ(image[0x2000 + area - 1], 0xC5);  // the marker
        EXPECT_TRUE(ChecksumHolds(image, 0x2000, area));
        // Firmware.Bin must not appear beside the boot file.
        EXPECT_FALSE(fs::exists(bootFolder / "Firmware.Bin"));
    }
}

// A 0x29 chip keeps the boot loader's version in the boot part: a boot file whose name gives no
// version ("xxxxx-v1.bin") is refused before the application file is asked for.
class ProgramMergeWithoutVersion : public FileToolsTest,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(ProgramMergeWithoutVersion, IsRefusedForA29Chip) {
    const char* name = GetParam();
    Write(folder_ / name, Bytes(0x2000, 0xB0));
    Write(folder_ / "app.bin", Bytes(0x1000, 0xA0));
    Answer(folder_ / name);
    Answer(folder_ / "app.bin");
    ClickInEngineeringWindow(ids::kMergeProgramButton, 0x2901);

    // The box text is kNoBootLoaderVersion followed directly by the boot file's full path.
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kNoBootLoaderVersion) +
                                                      (folder_ / name).u16string()});
    EXPECT_EQ(backend_.FileDialogs().size(), 1u);
    EXPECT_FALSE(fs::exists(folder_ / "Firmware.Bin"));
}

// The names cover a name without a tag, a 'v' without a dash, a tag with no digits or with a
// letter, a tag in a name that does not end in .bin, and an uppercase V.
INSTANTIATE_TEST_SUITE_P(Names, ProgramMergeWithoutVersion,
                         ::testing::Values("boot.bin", "bootv.bin", "boot-v.bin", "boot-vx.bin",
                                           "fw.boot-v12", "boot-V3.bin"));

// For 0x2201 the application area is 0xA000 - 0x2000 = 0x8000 bytes, so 0x8001 is one byte too
// many.
TEST_F(FileToolsTest, ProgramMergeRefusesAnOverlongApplicationFile) {
    Write(folder_ / "boot.bin", Bytes(0x2000, 0xB0));
    Write(folder_ / "app.bin", Bytes(0x8001, 0xA0));
    Answer(folder_ / "boot.bin");
    Answer(folder_ / "app.bin");
    ClickInEngineeringWindow(ids::kMergeProgramButton, 0x2201);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案長度錯誤"});
    EXPECT_FALSE(fs::exists(folder_ / "Firmware.Bin"));
}

TEST_F(FileToolsTest, TheCurrentFolderStartsWhereTheProgramStartedAndFollowsTheDialogs) {
    COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
    imagefiles::ImageFileState& state = dialog.Program().Files;
    // CurrentFolder starts as the process's working folder, and InCurrentFolder joins a name to
    // it.
    EXPECT_EQ(state.CurrentFolder, fs::current_path().u16string());
    EXPECT_EQ(dialog.Tools().Files().InCurrentFolder(u"Firmware.Bin"),
              (fs::current_path() / "Firmware.Bin").u16string());

    Write(folder_ / "empty.bin", {});
    Answer(folder_ / "empty.bin");  // even a load that fails moves the folder
    backend_.SetUser(dialog.Template().id, [](HeadlessWindow& window) {
        window.Click(ids::kBinConvertButton);
        window.Click(ids::kBinConvertButton);  // cancelled: the folder stays
        window.Click(ids::kExit);
    });
    dialog.DoModal();
    EXPECT_EQ(state.CurrentFolder, folder_.u16string());
}

// The report goes beside the second file, under its name plus ".txt". The second open dialog
// starts in the first file's folder.
TEST_F(FileToolsTest, ComparisonsReportEveryDifferenceAndTheLength) {
    struct Case {
        const char* what;
        int button;
        Bytes first;
        Bytes second;
        std::optional<std::string> report;  // nothing: "比對相同!"
    };
    // 8192 zeros; at10 differs at 0x10, and longer is 9000 = 0x2328 bytes.
    Bytes image(8192, 0x00);
    Bytes at10 = image;
    at10[0x10] = 0x01;
    Bytes longer = image;
    longer.resize(9000, 0x00);
    Bytes large(0x5000, 0x22);
    Bytes largeChanged = large;
    largeChanged[0x3000] = 0x23;
    largeChanged[0x4000] = 0x24;
    Bytes huge(0x180000, 0x22);  // 1.5 MiB
    Bytes hugeChanged = huge;
    hugeChanged[0x140000] = 0x23;
    hugeChanged[0x150000] = 0x24;
    // The first 0x100000 bytes of huge.
    const Bytes mebibyte(huge.begin(), huge.begin() + 0x100000);
    // 100 against 90 bytes gives Length (0x64 <==> 0x5A). 8192 against 9000 zeros differ only in
    // length. The 16K compare lists each difference in the first 8192 bytes, and the BIN compare
    // lists each difference. Both add a Length line when the sizes differ.
    const Case cases[] = {
        {"16K equal", ids::kCompare16KButton, image, image, std::nullopt},
        {"16K one byte", ids::kCompare16KButton, image, at10, "0x0010: (0x00 <==> 0x01)\r\n"},
        {"16K shorter second", ids::kCompare16KButton, Bytes(100, 7), Bytes(90, 7),
         "Length: (0x64 <==> 0x5A)\r\n"},
        {"16K 8192 and 9000 bytes", ids::kCompare16KButton, image, longer,
         "Length: (0x2000 <==> 0x2328)\r\n"},
        {"16K equal past 8192 bytes", ids::kCompare16KButton, large, large, std::nullopt},
        // Past the compared 8192 bytes only the first difference is listed.
        {"16K different past 8192 bytes", ids::kCompare16KButton, large, largeChanged,
         "0x3000: (0x22 <==> 0x23)\r\n"},
        {"BIN past 8192 bytes", ids::kBinCompareButton, large, largeChanged,
         "0x3000: (0x22 <==> 0x23)\r\n0x4000: (0x22 <==> 0x24)\r\n"},
        {"BIN longer second", ids::kBinCompareButton, Bytes(0x3000, 1), large,
         "0x0000: (0x01 <==> 0x22)\r\n"},
        {"BIN 1.5 MiB equal", ids::kBinCompareButton, huge, huge, std::nullopt},
        {"BIN 1.5 MiB different past 1 MiB", ids::kBinCompareButton, huge, hugeChanged,
         "0x140000: (0x22 <==> 0x23)\r\n"},
        {"BIN 1.5 MiB and its first 1 MiB", ids::kBinCompareButton, huge, mebibyte,
         "Length: (0x180000 <==> 0x100000)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "one");
        fs::create_directories(folder_ / "two");
        backend_.ClearRecords();
        Write(folder_ / "one" / "a.bin", c.first);
        Write(folder_ / "two" / "b.bin", c.second);
        Answer(folder_ / "one" / "a.bin");
        Answer(folder_ / "two" / "b.bin");
        ClickInEngineeringWindow(c.button);

        ASSERT_EQ(backend_.FileDialogs().size(), 2u);
        // The second dialog opens in folder one, where the first file was chosen.
        EXPECT_EQ(backend_.FileDialogs()[1].request.folder, (folder_ / "one").u16string());
        ASSERT_FALSE(backend_.Boxes().empty());
        const platform::BoxRequest box = backend_.Boxes()[0].request;
        const fs::path reportPath = folder_ / "two" / "b.bin.txt";
        if (!c.report) {
            EXPECT_EQ(box.text, u"比對相同!");
            EXPECT_EQ(box.icon, platform::BoxIcon::Information);
            EXPECT_EQ(backend_.Boxes().size(), 1u);
            EXPECT_FALSE(fs::exists(reportPath));
            continue;
        }
        EXPECT_EQ(box.text, u"比對不同!");
        EXPECT_EQ(box.icon, platform::BoxIcon::Error);
        EXPECT_EQ(backend_.Boxes().size(), 2u);
        // Guards the indexing, since the count check above does not stop the test.
        if (backend_.Boxes().size() >= 2) {
            EXPECT_EQ(backend_.Boxes()[1].request.text, Written({reportPath}));
            EXPECT_EQ(backend_.Boxes()[1].request.icon, platform::BoxIcon::Information);
        }
        const std::string report = ReadText(reportPath);
        // 0x3000 bytes of 1 against 0x5000 bytes of 0x22 differ at every shared byte, so only the
        // first line and the final Length line are checked.
        if (std::string(c.what).starts_with("BIN longer")) {
            EXPECT_TRUE(report.starts_with(*c.report) &&
                        report.ends_with("Length: (0x3000 <==> 0x5000)\r\n"));
        } else
            EXPECT_EQ(report, *c.report);
    }
}

TEST_F(FileToolsTest, AComparedFileWithoutLengthPastTheBoundIsRefused) {
    // /dev/zero gives no length and never ends, so the compare refuses it after the first dialog
    // and never asks for the second file.
    fs::create_symlink("/dev/zero", folder_ / "zero.bin");  // a device that never ends
    Answer(folder_ / "zero.bin");
    ClickInEngineeringWindow(ids::kCompare16KButton);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案長度錯誤"});
    EXPECT_EQ(backend_.FileDialogs().size(), 1u);
}

// A comparison that finds the files equal removes the report of an earlier one beside them, and
// only a report: another file of that name stays. Replacing an earlier report asks first.
TEST_F(FileToolsTest, AnEqualComparisonRemovesTheEarlierReport) {
    const fs::path first = folder_ / "a.bin";
    const fs::path second = folder_ / "b.bin";
    const fs::path reportPath = folder_ / "b.bin.txt";
    const auto compare = [&] {
        backend_.ClearRecords();
        Answer(first);
        Answer(second);
        ClickInEngineeringWindow(ids::kBinCompareButton);
    };
    Write(first, Bytes{1, 2, 3});
    Write(second, Bytes{1, 2, 4});
    compare();
    // The first run differs only at index 2.
    EXPECT_EQ(ReadText(reportPath), "0x0002: (0x03 <==> 0x04)\r\n");

    Write(second, Bytes{1, 5, 3});
    // Now the files differ at index 1. The report exists, so a question comes first; No keeps the
    // old report, but the difference box still appears.
    backend_.QueueBoxAnswer(platform::BoxResult::No);
    compare();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::u16string>{ReplaceQuestion({reportPath}), u"比對不同!"}));
    EXPECT_EQ(ReadText(reportPath), "0x0002: (0x03 <==> 0x04)\r\n");  // No writes nothing
    backend_.QueueBoxAnswer(platform::BoxResult::Yes);
    compare();
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{ReplaceQuestion({reportPath}), u"比對不同!",
                                                       Written({reportPath})}));
    EXPECT_EQ(ReadText(reportPath), "0x0001: (0x02 <==> 0x05)\r\n");

    Write(second, Bytes{1, 2, 3});
    // Equal files: the earlier report is removed without a question.
    compare();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"比對相同!"});
    EXPECT_FALSE(fs::exists(reportPath));

    // Neither text is a report as a whole; the second starts with a report line but goes on, and
    // both survive an equal comparison.
    for (const std::string notAReport : {"notes\r\n", "0x0002: (0x03 <==> 0x04)\r\nnotes\r\n"}) {
        WriteText(reportPath, notAReport);
        compare();
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"比對相同!"});
        EXPECT_EQ(ReadText(reportPath), notAReport);
    }
}

TEST_F(FileToolsTest, SplitWritesFilesOf2048ValuesEach) {
    struct Case {
        std::size_t values;
        std::vector<std::size_t> lines;
    };
    // 5000 values give 2048, 2048 and 904; exactly 2048 values give one file; no values give no
    // file and no box.
    const Case cases[] = {{5000, {2048, 2048, 904}}, {2048, {2048}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        backend_.ClearRecords();
        std::string text;
        // Value 1 is "0x1ff" and every other value is "a". They are written back as "0x1FF\r\n", 7
        // bytes, and "0x0A\r\n", 6 bytes, hence the extra byte in the first file: 6 * 2048 + 1 =
        // 12289.
        for (std::size_t i = 0; i < c.values; ++i) text += i == 1 ? "0x1ff\n" : "a\r\n";
        WriteText(folder_ / "srom.txt", text);
        Answer(folder_ / "srom.txt");
        ClickInEngineeringWindow(ids::kSplit2KButton);

        std::vector<std::string> expected = {"srom.txt"};
        std::vector<fs::path> written;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            expected.push_back("srom_" + std::to_string(k) + ".txt");
            written.push_back(folder_ / expected.back());
            const std::string chunk = ReadText(folder_ / expected.back());
            EXPECT_EQ(CrLfLines(chunk), c.lines[k]);
            EXPECT_EQ(chunk.size(), 6 * c.lines[k] + (k == 0 ? 1 : 0));
        }
        EXPECT_EQ(BoxTexts(), written.empty() ? std::vector<std::u16string>{}
                                              : std::vector<std::u16string>{Written(written)});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Files(), expected);
        if (!c.lines.empty()) {
            EXPECT_TRUE(ReadText(folder_ / "srom_0.txt").starts_with("0x0A\r\n0x1FF\r\n0x0A\r\n"));
        }
    }
}

// The image size follows the chip: 4032 bytes for 0x2201 and 8192 for 0x3300. Bytes that no record
// sets stay 0xFF.
TEST_F(FileToolsTest, EepromImageOfADatFileFollowsTheChipsEepromSize) {
    std::vector<std::pair<uint16_t, uint8_t>> tooMany(4033, {0x10, 1});
    struct Case {
        const char* what;
        uint16_t chip;
        Bytes dat;
        std::vector<std::u16string> boxes;
        std::size_t imageBytes;  // 0: no file
    };
    // 4033 records are one more than a 0x2201's 4032 bytes and are refused, though all hit 0x10.
    // For 0x3300, 0x2000 and 0x8019 are refused with the format box. 0x0FC0 is 4032, one past a
    // 0x2201's last byte: that record is dropped and counted in a second box.
    const Case cases[] = {
        {"4032 bytes, 4033 records", 0x2201, Dat(tooMany), {u"檔案長度錯誤"}, 0},
        {"an address above 0x1FFF", 0x3300, Dat({{0x10, 1}, {0x2000, 2}}), {u"檔案格式錯誤"}, 0},
        {"a marked address", 0x3300, Dat({{0x8019, 1}}), {u"檔案格式錯誤"}, 0},
        {"a record past the EEPROM",
         0x2201,
         Dat({{0x10, 0x5A}, {0x0FC0, 1}, {0x10, 0x5B}}),
         {Written({folder_ / "cfg.Bin"}), u"超出EEPROM大小而未寫入的記錄數: 1"},
         4032},
        {"8192 bytes",
         0x3300,
         Dat({{0x1FFF, 0x77}, {0x10, 0x5B}}),
         {Written({folder_ / "cfg.Bin"})},
         8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        backend_.ClearRecords();
        Write(folder_ / "cfg.dat", c.dat);
        Answer(folder_ / "cfg.dat");
        ClickInEngineeringWindow(ids::k24C128WButton, c.chip);

        EXPECT_EQ(BoxTexts(), c.boxes);
        if (c.imageBytes == 0) {
            EXPECT_EQ(Files(), std::vector<std::string>{"cfg.dat"});
            continue;
        }
        const Bytes image = Read(folder_ / "cfg.Bin");
        ASSERT_EQ(image.size(), c.imageBytes);
        EXPECT_EQ(image[0x10], 0x5B);  // the later record wins
        EXPECT_EQ(image[0x11], 0xFF);
        // A 0x3300 image ends with the 0x77 written to 0x1FFF; a 0x2201 image ends with padding.
        EXPECT_EQ(image.back(), c.imageBytes == 8192 ? 0x77 : 0xFF);
    }
}

TEST_F(FileToolsTest, FirmwareChecksumPadsAndStampsTheChosenFile) {
    struct Case {
        uint16_t chip;
        std::size_t checksumAt;
    };
    // 0x2201 stamps its checksum at 0x7FFE, while 0x3300 and 0x2901 stamp it at 0x5FFE; the file
    // grows to 0x8000 either way.
    const Case cases[] = {{0x2201, 0x7FFE}, {0x3300, 0x5FFE}, {0x2901, 0x5FFE}};
    Bytes original(10000);
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        backend_.ClearRecords();
        // Rewritten each round, so the previous chip's stamp does not carry over.
        Write(folder_ / "fw.bin", original);
        Answer(folder_ / "fw.bin");
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);  // the file is replaced in place
        ClickInEngineeringWindow(ids::kEncryptFirmwareButton, c.chip);

        EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{ReplaceQuestion({folder_ / "fw.bin"}),
                                                           Written({folder_ / "fw.bin"})}));
        const Bytes image = Read(folder_ / "fw.bin");
        ASSERT_EQ(image.size(), 0x8000u);
        EXPECT_TRUE(std::equal(original.begin(), original.end(), image.begin()));
        // Every byte past the original except the checksum byte is 0xFF, including 0x6000 to
        // 0x7FFF for the chips that stamp at 0x5FFE.
        for (std::size_t i = original.size(); i < image.size(); ++i) {
            if (i != c.checksumAt) {
                ASSERT_EQ(image[i], 0xFF) << i;
            }
        }
        // An area of checksumAt + 2 puts the checksum at area - 2: for 0x5FFE the area is 0x6000,
        // for 0x7FFE it is 0x8000.
        EXPECT_TRUE(ChecksumHolds(image, 0, c.checksumAt + 2));
        EXPECT_EQ(image[0x7FFF], 0xFF);  // no marker
    }
}

// 0x8001 bytes is one over the 0x8000 the stamp pads to, so the file gets the length box, no
// question, and stays unchanged.
TEST_F(FileToolsTest, FirmwareChecksumLeavesAnOverlongFileAlone) {
    const Bytes original(0x8001, 0x12);
    Write(folder_ / "fw.bin", original);
    Answer(folder_ / "fw.bin");
    ClickInEngineeringWindow(ids::kEncryptFirmwareButton, 0x2201);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案長度錯誤"});
    EXPECT_EQ(Read(folder_ / "fw.bin"), original);
}

TEST_F(FileToolsTest, HexByteTextFillsTheUpdateImageUpToItsSize) {
    COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
    ProgramState& program = dialog.Program();
    // With an empty UpdateImage the tool returns 0 before any file dialog opens.
    EXPECT_EQ(dialog.Tools().LoadHexByteText(), 0);  // no buffer: no dialog
    EXPECT_TRUE(backend_.FileDialogs().empty());

    // The buffer holds 4097 bytes, all 0xFF, but only the first 4096 count.
    program.UpdateImage.assign(4097, 0xFF);
    program.UpdateImageSize = 4096;
    WriteText(folder_ / "srom.txt", "0x12 34\r\n0x1FF\n");
    WriteText(folder_ / "big.txt", Repeat("0x01 ", 4097));
    WriteText(folder_ / "none.txt", "\r\n");
    Answer(folder_ / "srom.txt");
    Answer(folder_ / "big.txt");
    Answer(folder_ / "none.txt");
    // srom.txt gives three values: "0x12", "34" read as 0x34, and "0x1FF". The third lands where
    // the buffer already held 0xFF.
    EXPECT_EQ(dialog.Tools().LoadHexByteText(), 3);
    EXPECT_EQ(program.UpdateImage[0], 0x12);
    EXPECT_EQ(program.UpdateImage[1], 0x34);
    EXPECT_EQ(program.UpdateImage[2], 0xFF);
    // big.txt's 4097 values exceed the 4096-byte size, so it is refused with a box, returns 0 and
    // places nothing.
    EXPECT_EQ(dialog.Tools().LoadHexByteText(), 0);
    EXPECT_EQ(program.UpdateImage[3], 0xFF);  // a refused text places nothing
    // none.txt holds only a line end: no values and no box.
    EXPECT_EQ(dialog.Tools().LoadHexByteText(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案長度錯誤"});
    EXPECT_EQ(backend_.FileDialogs()[0].request.filter,
              u"EEPROM Text Source File (*.txt)|*.txt|All Files (*.*)|*.*||");
}

}  // namespace
