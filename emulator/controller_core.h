// The device behind VirtualController: what sits on the SimBus. Internal to the emulator.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "emulator/device_codes.h"
#include "emulator/virtual_controller.h"

namespace emulator {

using CommandBytes = std::array<uint8_t, kCommandLength>;

// An answer: report id 0, the status, then bytes 2 to 5; bytes 6 to 8 are 0.
inline CommandBytes MakeAnswer(uint8_t status, uint8_t b2, uint8_t b3 = 0, uint8_t b4 = 0,
                               uint8_t b5 = 0) {
    return {kCommandReportId, status, b2, b3, b4, b5, 0, 0, 0};
}

class ControllerCore final : public platform::SimDevice {
  public:
    explicit ControllerCore(Config config);

    // --- platform::SimDevice ---
    std::vector<platform::SimInterface> Interfaces() override;
    bool Present() override;
    uint64_t Epoch() override;
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override;
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override;
    bool ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                   std::size_t& got) override;

    // --- State for tests (each takes the lock) ---
    Mode CurrentMode() const;
    uint16_t ReportedChipId() const;
    int ReEnumerations() const;
    std::vector<std::u16string> Paths() const { return paths_; }
    const Config& GetConfig() const { return config_; }
    FlashState Flash() const;
    std::vector<uint8_t> Eeprom() const;
    void SetEepromByte(uint16_t address, uint8_t value);
    void SetEepromPolls(int silent, int readBusy, int writeBusy);
    void SetUnsteadyEepromByte(uint16_t address, std::vector<uint8_t> readings);
    uint8_t SensorRegister(uint8_t address) const;
    std::vector<uint8_t> Macro(uint8_t slot) const;
    void SetMacro(uint8_t slot, const std::vector<uint8_t>& image);
    std::optional<std::vector<uint8_t>> LastLargeReport(uint8_t reportId) const;
    ConsoleState Console() const;
    void SetFirmwareVersion(uint8_t version);
    void QueueInputReport(std::size_t index, std::vector<uint8_t> report);
    std::size_t QueuedInputReports(std::size_t index) const;
    TransferLog& Log() { return log_; }
    int HungTransfers() const;

    // --- Faults ---
    enum class Effect { Fail, Hang, UnplugAfter, Busy, Silent, Garbage, Status, XorByte, Replace };
    struct Fault {
        Effect effect = Effect::Fail;
        TransferKind target = TransferKind::Any;
        int remaining = 1;  // negative: for ever
        uint8_t value = 0;
        std::size_t index = 0;
        std::vector<uint8_t> bytes;
    };
    void AddFault(Fault fault);
    void Release();
    void ClearFaults();
    void SetRefuseBootRequest(bool refuse);
    void SetIgnoreBootRequest(bool ignore);
    void SetRefuseOpen(InterfaceRole role, bool refuse);
    bool OpenRefused(InterfaceRole role) const;
    void Unplug();
    void Replug();
    // Ends every hang for good: the owner is going away.
    void Shutdown();

  private:
    using Lock = std::unique_lock<std::mutex>;

    // --- Transfer plumbing (controller_core.cpp) ---
    void Latency() const;
    bool PresentLocked() const;
    TransferKind KindOf(std::size_t index, bool set) const;
    InterfaceRole RoleOf(std::size_t index) const;
    bool TakeFault(Effect effect, TransferKind kind);
    void CountTowardsUnplug(TransferKind kind);
    void WaitWhileHung(Lock& lock);
    // The transfer faults that end a transfer before the device looks at it: absent, hang, fail.
    // True when the transfer may go on; otherwise `note` says why not.
    bool Admit(Lock& lock, TransferKind kind, std::string& note);
    void Record(TransferKind kind, std::size_t index, std::vector<uint8_t> bytes, bool ok,
                Mode mode, std::string note);
    // Answer faults on a get that the device has answered.
    void ApplyAnswerFaults(TransferKind kind, uint8_t* data, std::size_t length, std::string& note);
    bool TakeSilentFault(TransferKind kind);

    // --- Mode changes ---
    void LeaveBus(Mode next);
    void ResetVolatileState();
    Mode ModeAfterReset() const;
    void EraseImage();

    // --- The command interface (commands.cpp) ---
    bool HandleCommand(const CommandBytes& command, std::string& note);
    void AnswerCommandGet(uint8_t* data, std::string& note);
    void SetAnswer(const CommandBytes& answer, int silentPolls = 0, int busyPolls = 0);
    void NoAnswer();
    void Echo(const CommandBytes& command);
    bool HandleControl(const CommandBytes& command, std::string& note);
    void HandleVersion(const CommandBytes& command);
    void AnswerBootQuery(const CommandBytes& command);
    bool HandleFlashMode(const CommandBytes& command, std::string& note);
    void HandleFlashEnd(const CommandBytes& command);
    void HandleConsole(const CommandBytes& command);
    void HandleEeprom(const CommandBytes& command, std::string& note);
    uint8_t ReadEepromCell(std::size_t address, std::string& note);
    void HandleSensor(const CommandBytes& command);
    void StartBootLoaderUpdate();

    // --- The large-report interface (reports.cpp) ---
    bool HandleLargeSet(const uint8_t* data, std::size_t length, std::string& note);
    bool HandleLargeGet(uint8_t* data, std::size_t length, std::string& note);
    void HandleSector(const uint8_t* report, std::string& note);
    bool StoreSector(int sector, const uint8_t* payload, std::string& note);
    bool HandleMacroSet(const uint8_t* report, std::string& note);
    void AnswerMacro(uint8_t* data) const;

    Config config_;
    std::shared_ptr<platform::Clock> clock_;
    std::vector<std::u16string> paths_;
    TransferLog log_;

    mutable std::mutex mutex_;
    std::condition_variable released_;

    // Presence and mode.
    Mode mode_ = Mode::Application;
    uint64_t epoch_ = 0;
    platform::Millis backAt_{0};
    bool pluggedIn_ = true;
    int reEnumerations_ = 0;

    // The answer the command interface holds for the next get.
    CommandBytes answer_{};
    bool answerHeld_ = true;
    int silentLeft_ = 0;
    int busyLeft_ = 0;

    // Memories.
    uint8_t firmwareVersion_ = 0;
    std::vector<uint8_t> eeprom_;
    int eepromSilentPolls_ = 0;
    int eepromReadBusyPolls_ = 0;
    int eepromWriteBusyPolls_ = 0;
    // Cells whose reads answer these values in turn until the cell is written.
    struct UnsteadyCell {
        std::vector<uint8_t> readings;
        std::size_t next = 0;
    };
    std::map<std::size_t, UnsteadyCell> unsteady_;
    std::array<uint8_t, kSensorRegisterCount> sensor_{};
    FlashState flash_;
    std::map<uint8_t, std::vector<uint8_t>> macros_;
    std::map<uint8_t, std::vector<uint8_t>> lastLarge_;
    ConsoleState console_;
    std::map<std::size_t, std::deque<std::vector<uint8_t>>> inputs_;

    // Faults.
    std::vector<Fault> faults_;
    bool refuseBoot_ = false;
    bool ignoreBoot_ = false;
    std::set<InterfaceRole> refusedOpens_;  // interfaces whose every open is refused
    uint64_t releaseGeneration_ = 0;
    int hung_ = 0;
    bool shutdown_ = false;
};

}  // namespace emulator
