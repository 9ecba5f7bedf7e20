// The updater end to end: the main window on the headless backend, a SimBus installed as the
// process's HID bus, and virtual controllers on it, all on the window's virtual clock. The user
// script of the main window lets time pass, clicks and plugs devices in and out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ostrel_dlg.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/ui/headless/headless_backend.h"
#include "tests/support/interface_slice.h"

namespace e2e {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using emulator::TransferKind;
using emulator::VirtualController;
using platform::Millis;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

// ---- What the update writes -------------------------------------------------------------------

inline constexpr std::size_t kSectorBytes = 2048;
inline constexpr int kSectorCount = 12;  // the 0x6000 image area of chips 0x3300 and 0x3301
inline constexpr std::size_t kImageArea = kSectorBytes * kSectorCount;
inline constexpr uint8_t kImageFill = 0x3C;

// The image area a 0x3300/0x3301 controller must hold after the update: the carried firmware,
// 0x3C fill, the checksum byte at 0x5FFE and 0x3C at 0x5FFF. Computed here on its own, not by the
// program's code.
const Bytes& ExpectedImage();
Bytes ExpectedSector(int index);
uint8_t SectorChecksum(int index);  // byte 3 of the sector report

// ---- The texts the window shows ---------------------------------------------------------------

inline constexpr std::u16string_view kCaption = u"Frimware Update Message";
inline constexpr std::u16string_view kFinished = u"Finished!";
inline constexpr std::u16string_view kCannotClearFlash = u"無法清除Code Flash";
inline constexpr std::u16string_view kWriteStartFailed = u"初始寫入錯誤";
inline constexpr std::u16string_view kCannotWriteSector = u"無法寫入 Sector No:";
inline constexpr std::u16string_view kReadError = u"讀取錯誤!";
// The firmware is in flash, but the write end or the restart was refused.
inline constexpr std::u16string_view kNotRestarted =
    u"韌體已寫入, 但裝置未重新啟動, 請拔除後重新插上";

// ---- The wire ---------------------------------------------------------------------------------

// Command reports as the controller sees them (byte 0 the report id 0, then the command).
inline const Bytes kVersionQuery = {0x00, 0xC4, 0x08, 0x00};
inline const Bytes kBootModeQuery = {0x00, 0xC4, 0x0F, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
inline const Bytes kBootRequest = {0x00, 0xC4, 0x05, 0x10, 0x00, 0x00};
inline const Bytes kWriteStart = {0x00, 0xC4, 0x05, 0x00, 0x10, 0x00};
inline const Bytes kWriteEnd = {0x00, 0xC4, 0x06, 0x00, 0x00, 0x00};
inline const Bytes kRestart = {0x00, 0xC4, 0x01, 0x00, 0x00, 0x00};
inline constexpr uint8_t kSectorReportId = 0x0A;
inline constexpr uint8_t kSectorMark = 0x08;
inline constexpr uint8_t kStatusDone = 0xB0;

// One transfer the controller should see: its kind and the first bytes it carried (a set) or
// answered (a get).
struct Expected {
    TransferKind kind;
    Bytes prefix;
};

bool StartsWith(const Bytes& bytes, const Bytes& prefix);
std::string Hex(const Bytes& bytes, std::size_t limit = 9);
// Every transfer of the log, one per line, for failure messages.
std::string Describe(const std::vector<emulator::TransferRecord>& log);
// The log matches the expected transfers one for one, in order.
::testing::AssertionResult TraceIs(const std::vector<emulator::TransferRecord>& log,
                                   const std::vector<Expected>& expected);

// Command sets (successful or not) that begin with the prefix, in order.
std::vector<emulator::TransferRecord> CommandsOf(const VirtualController& controller,
                                                 const Bytes& prefix);
// Successful sector reports (report 0x0A) the controller took.
std::vector<emulator::TransferRecord> SectorReports(const VirtualController& controller);
// Gets on the command interface.
std::vector<emulator::TransferRecord> CommandGets(const VirtualController& controller);

// A device in front of a virtual controller that refuses command reports beginning with given
// bytes (the set fails, as a device that rejects the request); every other transfer goes through.
// The refused reports do not reach the controller and are counted here.
class CommandRefuser final : public platform::SimDevice {
  public:
    explicit CommandRefuser(std::shared_ptr<platform::SimDevice> inner);
    void Refuse(Bytes prefix, int count);
    int Refused() const;

    std::vector<platform::SimInterface> Interfaces() override;
    bool Present() override;
    uint64_t Epoch() override;
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override;
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override;
    bool ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                   std::size_t& got) override;

  private:
    std::shared_ptr<platform::SimDevice> inner_;
    mutable std::mutex mutex_;
    Bytes prefix_;
    int left_ = 0;
    int refused_ = 0;
};

using test_support::InterfaceSlice;

// ---- The fixture ------------------------------------------------------------------------------

// Timeline of an update of a controller that is plugged in when the window starts (t = 0) and
// runs its application, with the default re-enumeration delay of 500 ms:
//   0      version query, answered at 10 (10 ms pacing after the send and after the answer)
//   20     boot-mode query, answered at 30 (10 ms between query and answer): application
//   30     boot request; the controller is back in its boot loader at 530
//   1030   first boot-mode check (one second after the request), answered at 1040: boot mode
//   1040   write start, then 100 ms settling; the sector timer starts at 1140
//   2140   sector 0, then one sector per second: sector k at 2140 + 1000 k
//   14140  status of sector 11, write end
//   15140  restart and "Finished!"
inline constexpr Millis kBootRequestAt{30};
inline constexpr Millis kFirstBootCheckAt{1030};
inline constexpr Millis kWriteStartAt{1040};
inline constexpr Millis kStepPeriod{1000};
inline constexpr Millis kFirstSectorAt{2140};
inline constexpr Millis SectorTick(int k) {
    return kFirstSectorAt + k * kStepPeriod;
}
inline constexpr Millis kWriteEndAt = SectorTick(kSectorCount);
inline constexpr Millis kRestartAt = kWriteEndAt + kStepPeriod;

// The controller a test starts with when it says nothing else.
emulator::Config DefaultConfig();

class UpdaterTest : public ::testing::Test {
  protected:
    UpdaterTest();
    ~UpdaterTest() override;
    // Whenever "Finished!" was shown, every controller that took sector reports holds the image.
    void TearDown() override;

    // Makes the main window anew in the engineering mode (before Run).
    void UseEngineeringMode();

    // A controller on the window's clock; attached to the bus now unless told otherwise.
    VirtualController& AddController(emulator::Config config = DefaultConfig(), bool attach = true);
    void Attach(VirtualController& controller);
    // Attaches the controller behind a CommandRefuser and returns it.
    std::shared_ptr<CommandRefuser> AttachBehindRefuser(VirtualController& controller);

    // Runs the main window modally with this user; returns the result of the run.
    int Run(const HeadlessBackend::UserScript& user);
    // Runs the main window; the user lets `time` pass, then presses "Exit".
    int RunFor(Millis time);
    // Runs the main window: the user does `during`, then lets a minute pass, checks that nothing
    // of the update is pending any more and presses "Exit".
    int RunToTheEnd(const std::function<void(HeadlessWindow&)>& during = {});

    HeadlessWindow& Window();
    const platform::ui::headless::ControlState& Control(int id);
    std::vector<platform::ui::headless::RecordedBox> Boxes() const;
    std::vector<std::u16string> BoxTexts() const;
    bool FinishedShown() const;
    bool UpdateTimersRunning();

    HeadlessBackend backend_;
    std::shared_ptr<platform::SimBus> bus_ = std::make_shared<platform::SimBus>();
    std::vector<std::unique_ptr<VirtualController>> controllers_;
    std::unique_ptr<COstrelDlg> dialog_;
};

// Lets the run go on until the controller took `count` sectors (at most a minute).
void RunUntilSectors(HeadlessWindow& window, const VirtualController& controller, int count);

// The controller took every sector of the image, and its flash holds it.
::testing::AssertionResult HoldsImage(const VirtualController& controller);

}  // namespace e2e
