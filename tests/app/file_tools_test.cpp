// The file tools through the engineering window: the buttons reach the image-file layer with its
// dialogs and messages, on the headless backend and real files in a folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ostrel_dlg.h"
#include "app/resources/control_ids.h"
#include "platform/simbus.h"
#include "platform/ui/headless/headless_backend.h"

namespace {

namespace fs = std::filesystem;
namespace ids = control_ids;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;
using Bytes = std::vector<uint8_t>;

class FileToolsTest : public ::testing::Test {
  protected:
    FileToolsTest() {
        platform::InstallHidBus(std::make_shared<platform::SimBus>());
        folder_ = fs::temp_directory_path() /
                  ("ostrel-file-tools-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    ~FileToolsTest() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        platform::InstallHidBus(nullptr);
    }

    void Write(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the engineering window; the user clicks the button once and closes the window.
    void ClickInEngineeringWindow(int id) {
        COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
        backend_.SetUser(dialog.Template().id, [id](HeadlessWindow& window) {
            EXPECT_TRUE(window.Click(id));
            window.Click(ids::kExit);
        });
        dialog.DoModal();
    }

    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& box : backend_.Boxes()) texts.push_back(box.request.text);
        return texts;
    }

    HeadlessBackend backend_;
    fs::path folder_;
};

TEST_F(FileToolsTest, BinToDatWritesTheRecordsBesideTheImage) {
    Write(folder_ / "eeprom.bin", {0x11, 0x22, 0x33});
    backend_.QueueFileAnswer((folder_ / "eeprom.bin").u16string());
    ClickInEngineeringWindow(ids::kBinConvertButton);

    EXPECT_TRUE(BoxTexts().empty());
    const Bytes expected = {0x03, 0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x22, 0x02, 0x00, 0x33};
    EXPECT_EQ(Read(folder_ / "eeprom.Dat"), expected);
    ASSERT_EQ(backend_.FileDialogs().size(), 1u);
    EXPECT_EQ(backend_.FileDialogs()[0].request.filter,
              u"Eeprom/Flash Image File (*.Bin)|*.bin|All Files (*.*)|*.*||");
}

TEST_F(FileToolsTest, BinToDatKeepsADatInputAndAddsTheExtensionBehindIt) {
    Write(folder_ / "cfg.dat", {0x7F});
    backend_.QueueFileAnswer((folder_ / "cfg.dat").u16string());
    ClickInEngineeringWindow(ids::kBinConvertButton);
    EXPECT_EQ(Read(folder_ / "cfg.dat"), Bytes{0x7F});  // the input is never overwritten
    EXPECT_EQ(Read(folder_ / "cfg.dat.Dat"), (Bytes{0x01, 0x00, 0x00, 0x00, 0x7F}));
}

TEST_F(FileToolsTest, BinToDatReportsAnEmptyImageAndWritesNothing) {
    Write(folder_ / "empty.bin", {});
    backend_.QueueFileAnswer((folder_ / "empty.bin").u16string());
    ClickInEngineeringWindow(ids::kBinConvertButton);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"檔案長度錯誤"});
    EXPECT_FALSE(fs::exists(folder_ / "empty.Dat"));
}

TEST_F(FileToolsTest, BinToDatCancelledShowsAndWritesNothing) {
    backend_.QueueFileAnswer(std::nullopt);
    ClickInEngineeringWindow(ids::kBinConvertButton);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
