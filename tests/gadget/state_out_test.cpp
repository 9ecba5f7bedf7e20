// The controller's state as the bridge writes it for the kernel test: the files hold what the
// controller holds, byte for byte, and the counts what reached it through its control requests.
#include "tools/ostrel-gadget/state_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "tools/ostrel-gadget/control_requests.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a missing file gives an empty vector since the stream fails at once.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class StateOutTest : public ::testing::Test {
  protected:
    // The controller is made through a pointer so it is built only after config_ carries the
    // virtual clock.
    StateOutTest() {
        config_.clock = std::make_shared<platform::VirtualClock>();
        controller_ = std::make_unique<emulator::VirtualController>(config_);
        // Clears whatever an earlier run with the same process id left, so every test starts
        // without the folder.
        fs::remove_all(folder_);
    }
    ~StateOutTest() override { fs::remove_all(folder_); }

    bool Write(std::string& error) {
        return gadget::WriteControllerState(folder_.string(), *controller_, error);
    }

    emulator::Config config_;
    std::unique_ptr<emulator::VirtualController> controller_;
    // The process id keeps parallel runs apart, and "now" sits one level down so a test can put
    // something in its parent.
    fs::path folder_ =
        fs::temp_directory_path() / ("ostrel-state-" + std::to_string(::getpid())) / "now";
};

TEST_F(StateOutTest, FilesHoldTheControllersMemoriesByteForByte) {
    // A single byte at offset 0x123 shows the file keeps offsets as well as size.
    controller_->SetEepromByte(0x123, 0x45);
    Bytes macro(2048);
    for (std::size_t i = 0; i < macro.size(); ++i) macro[i] = static_cast<uint8_t>(i * 3);
    // Slot 7 gives the file macro-007.bin, its number in three digits; slot 8 was never set and
    // gets no file.
    controller_->SetMacro(7, macro);
    std::string error;
    ASSERT_TRUE(Write(error)) << error;

    const Bytes eeprom = Read(folder_ / "eeprom.bin");
    EXPECT_EQ(eeprom, controller_->Eeprom());
    ASSERT_GT(eeprom.size(), 0x123u);
    EXPECT_EQ(eeprom[0x123], 0x45);
    EXPECT_EQ(Read(folder_ / "flash.bin"), controller_->Flash().image);
    const Bytes sensors = Read(folder_ / "sensors.bin");
    // One byte per sensor register, file offset equal to the register number, 256 in all.
    ASSERT_EQ(sensors.size(), 256u);
    for (int r = 0; r < 256; ++r) EXPECT_EQ(sensors[r], controller_->SensorRegister(uint8_t(r)));
    EXPECT_EQ(Read(folder_ / "macro-007.bin"), macro);
    EXPECT_FALSE(fs::exists(folder_ / "macro-008.bin"));
    EXPECT_TRUE(fs::exists(folder_ / gadget::kTransfersFile));
}

// A slot erased since the last write loses its file: an old image never stands for the slot.
TEST_F(StateOutTest, ASlotErasedAgainLosesItsFileAtTheNextWrite) {
    controller_->SetMacro(3, Bytes(2048, 0x11));
    std::string error;
    ASSERT_TRUE(Write(error)) << error;
    ASSERT_TRUE(fs::exists(folder_ / "macro-003.bin"));
    // Filling the slot with 0xFF stands for erasing it, and the next write must remove the slot's
    // old file.
    controller_->SetMacro(3, Bytes(2048, 0xFF));
    ASSERT_TRUE(Write(error)) << error;
    EXPECT_FALSE(fs::exists(folder_ / "macro-003.bin"));
}

TEST_F(StateOutTest, CountsTellWhatReachedTheControllerThroughItsControlRequests) {
    gadget::ControlRequests requests(*gadget::MakeGadgetLayout(config_), controller_->Device());
    const gadget::SetupPacket set{0x21, 0x09, 0x0300, 0, 8};
    const gadget::SetupPacket get{0xA1, 0x01, 0x0300, 0, 8};
    const Bytes version = {0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    // Three sets and one get of the command report on interface 0; nothing goes to the
    // large-report interface, so its sets and the erases stay at 0.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(requests.OnSetup(set).kind, gadget::ControlAnswer::Kind::TakeData);
        ASSERT_TRUE(requests.OnData(set, version));
    }
    ASSERT_EQ(requests.OnSetup(get).kind, gadget::ControlAnswer::Kind::Reply);

    const std::string counts = gadget::TransferCounts(*controller_);
    EXPECT_NE(counts.find("command-sets 3\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find("command-gets 1\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find("large-sets 0\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find("erases 0\n"), std::string::npos) << counts;
    std::string error;
    ASSERT_TRUE(Write(error)) << error;
    const Bytes file = Read(folder_ / gadget::kTransfersFile);
    // The file written holds exactly the text TransferCounts returns, nothing more.
    EXPECT_EQ(std::string(file.begin(), file.end()), counts);
}

TEST_F(StateOutTest, AFolderThatCannotBeMadeIsToldWithItsCause) {
    fs::create_directories(folder_.parent_path());
    // A regular file named "file" stands where the path needs a folder, so making "file/now" has
    // to fail.
    std::ofstream(folder_.parent_path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(gadget::WriteControllerState((folder_.parent_path() / "file" / "now").string(),
                                              *controller_, error));
    // The error must name the part of the path that failed, here "file".
    EXPECT_NE(error.find("file"), std::string::npos) << error;
    fs::remove_all(folder_.parent_path());
}

}  // namespace
