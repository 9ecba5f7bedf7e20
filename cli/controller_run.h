// One controller's update on the command line: the access check, the selection (the
// firmware-version query, as the window's selection step asks it), the flash job of the carried
// firmware at the window's pace, and the check after the restart that the controller came back on
// its port running the firmware.
//
// A run is advanced by its scheduler whenever it is due (Due); each call does one step and sets
// the next due time, so several runs share one thread and one clock. Each run has a protocol
// object of its own with its own large-report list: its sectors go only to the large-report
// interface of its own controller, followed by its USB port across every re-enumeration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flash/flash_job.h"
#include "platform/clock.h"
#include "platform/hid_bus.h"
#include "protocol/ic_tovik.h"
#include "updater/attached_controllers.h"

namespace cli {

// Where a run stands; a failed run names the stage it failed in.
enum class RunStage {
    Access,    // waiting until this user may open the controller (udev applying its rule)
    Identify,  // the firmware-version query, the large-report interface
    Boot,      // the boot request and the wait for the boot loader
    Sectors,   // the sectors, each confirmed by the controller
    Finish,    // the write end and the restart
    Check,     // waiting for the controller to come back running the firmware
};

// "access", "identify", "boot", "sectors", "finish", "check".
std::string_view StageName(RunStage stage);

struct RunFailure {
    RunStage stage = RunStage::Access;
    std::optional<int> sector;  // the sector index the failure concerns
    std::string outcome;        // what happened, by name ("SectorFailed", "Interrupted", ...)
    std::u16string message;     // the program's message
};

struct RunResult {
    std::string port;
    std::u16string path;  // the command interface the run talked to
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::u16string product;
    std::u16string manufacturer;
    uint16_t chipBefore = 0;
    std::optional<uint16_t> chipAfter;
    std::optional<int> firmwareBefore;
    std::optional<int> firmwareAfter;
    std::optional<RunFailure> failure;  // nothing: finished
    double seconds = 0;
    int sectorsConfirmed = 0;
    int sectorsTotal = 0;

    bool Finished() const { return !failure.has_value(); }
};

// One pass of the selection step on one interface of a controller, as the window's selection
// step makes it: the protocol object is reset to the entry's chip model and path, the
// large-report interface of the same device is searched and the firmware version is asked.
struct SelectionPass {
    bool answered = false;  // the firmware-version query was answered
    int firmware = 0;
    bool largeReport = false;  // the controller's own large-report interface is listed
};
SelectionPass SelectPass(protocol::CIcTovik& device, const updater::ControllerEntry& entry);

class ControllerRun;

// Hears of every change of a run as it happens: a new stage, a sector confirmed, its end. `note`
// tells what happened in a few words (empty when only the time moved on).
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void Progressed(const ControllerRun& run, std::string_view note) = 0;
};

struct RunContext {
    std::shared_ptr<platform::HidBus> bus;
    std::shared_ptr<platform::Clock> clock;
    std::span<const uint8_t> firmware;  // the carried firmware
    // The controllers attached now; the scheduler lists the bus at most once per poll period.
    std::function<const std::vector<updater::AttachedController>&()> listing;
    RunObserver* observer = nullptr;
};

class ControllerRun : private flash::Listener {
  public:
    // How long the selection waits for a controller that does not answer yet or whose
    // large-report interface is not listed yet (its nodes appear one after another).
    static constexpr platform::Millis kIdentifyPatience{2000};
    static constexpr platform::Millis kRetryPause{50};
    // After the restart: the controller must be back on its port within this time.
    static constexpr platform::Millis kComebackTime{10000};
    // How long a controller that is still listed after its restart may take to leave the bus.
    static constexpr platform::Millis kLeaveTime{2000};
    static constexpr platform::Millis kCheckPause{100};

    ControllerRun(const updater::AttachedController& controller, RunContext& context);
    ~ControllerRun() override;
    ControllerRun(const ControllerRun&) = delete;
    ControllerRun& operator=(const ControllerRun&) = delete;

    // Does what is due now (the first call starts the run) and sets the next due time.
    void Advance();
    platform::Millis Due() const { return due_; }
    bool Ended() const { return ended_; }
    // The controller's flash is being changed: the boot request went out and the run has not
    // ended. Ending the program now leaves it half-written.
    bool Writing() const;
    // Ends a run that has changed nothing yet (first Ctrl-C).
    void Cancel();
    // Ends the run where it stands (second Ctrl-C); the failure tells what is left half-written.
    void Abandon();

    const std::string& Port() const { return result_.port; }
    RunStage Stage() const { return stage_; }
    int SectorsConfirmed() const { return result_.sectorsConfirmed; }
    int SectorsTotal() const { return result_.sectorsTotal; }
    // Seconds since the run started (its length once it ended).
    double Seconds() const;
    const RunResult& Result() const { return result_; }
    // What stopping now leaves in the controller, with the port and the sector; empty when
    // nothing is half-written.
    std::u16string HalfWritten() const;

  private:
    enum class Phase { Access, Identify, Job, Check, Ended };

    void Happened(const flash::Event& event) override;

    void AccessStep();
    void IdentifyStep();
    // One selection pass on each of the controller's first two entries, as the window's selection
    // step; true when one answered and its large-report interface is listed.
    bool Select();
    void StartJob();
    void JobStep();
    void Follow(const flash::StepResult& result);
    void JobEnded(const flash::StepResult& result);
    void CheckStep();
    bool AskAfterRestart(const updater::AttachedController& back);

    void Tell(std::string_view note);
    void WaitFor(platform::Millis pause);
    void Fail(RunStage stage, std::string outcome, std::u16string message,
              std::optional<int> sector = std::nullopt);
    void Finish();
    void End();

    RunContext& context_;
    updater::AttachedController controller_;
    std::unique_ptr<protocol::CIcTovik> device_;
    std::optional<flash::FlashJob> job_;
    std::optional<updater::ControllerEntry> selected_;
    Phase phase_ = Phase::Access;
    RunStage stage_ = RunStage::Access;
    flash::Stage jobStage_ = flash::Stage::Ended;
    RunResult result_;
    platform::Millis start_{0};
    platform::Millis phaseStart_{0};
    platform::Millis due_{0};
    bool started_ = false;
    bool ended_ = false;
    bool leftBus_ = false;
};

}  // namespace cli
