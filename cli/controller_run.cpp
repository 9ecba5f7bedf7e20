/*
 * Drives one controller's update as a state machine that does one step per call. Advance
 * dispatches on phase_ through access, identify, job and check. Each step either moves to the next
 * phase, sets due_ through WaitFor so the scheduler calls again later, or ends the run through
 * Fail or Finish. The flash job reports back in two ways: its StepResult, handled by Follow and
 * JobEnded, and its events, handled by Happened; both update stage_ and send notes to the
 * observer. Every end goes through End, which freezes the elapsed seconds and sets ended_, after
 * which Advance does nothing.
 */
#include "cli/controller_run.h"

#include <algorithm>
#include <utility>

#include "cli/report.h"
#include "flash/image_description.h"
#include "platform/text.h"
#include "updater/access.h"
#include "updater/flash_messages.h"

namespace cli {
namespace {

using platform::Millis;

// Select and AskAfterRestart clamp this to the entry count, so a controller with one entry gets
// one pass and one with no entries gets none.
constexpr int kSelectionPasses = 2;  // as the window's selection step: the first two entries
// Turns the clock's millisecond count into seconds for Seconds(): 2500 ms gives 2.5.
constexpr double kMillisPerSecond = 1000.0;

// Outcomes of the command line's own checks, beside the flash job's (flash::OutcomeName).
constexpr const char* kNoAccess = "NoAccess";
constexpr const char* kGone = "Gone";
constexpr const char* kOpenFailed = "OpenFailed";
constexpr const char* kNotAnswering = "NotAnswering";
constexpr const char* kNoLargeReportInterface = "NoLargeReportInterface";
constexpr const char* kNotBack = "NotBack";
constexpr const char* kBootLoaderAfterRestart = "BootLoaderAfterRestart";
// Cancel and Abandon both use this name; only the message tells whether anything was left
// half-written.
constexpr const char* kInterrupted = "Interrupted";

constexpr std::u16string_view kGoneText = u"the controller left the bus before the update began";
constexpr std::u16string_view kOpenFailedText = u"the controller cannot be opened";
constexpr std::u16string_view kNotAnsweringText =
    u"the controller does not answer the firmware-version query";
constexpr std::u16string_view kNoLargeReportText =
    u"the controller's large-report interface is not listed";
constexpr std::u16string_view kNotBackText =
    u"the controller did not come back on its port within 10 s after its restart";
constexpr std::u16string_view kSilentAfterRestartText =
    u"the controller came back after its restart but does not answer the firmware-version query";
constexpr std::u16string_view kBootLoaderAfterRestartText =
    u"the controller came back running its boot loader: the firmware written does not start";
constexpr std::u16string_view kCancelledText = u"interrupted before anything was written";

// Widens ASCII text, such as ports and outcome names, into the UTF-16 used by failure messages.
std::u16string Ascii(std::string_view text) {
    return platform::FromAscii(text);
}

// Maps the job's next stage onto the run's stage. Finish, Ended and any value the switch does not
// list all end at the final return as Finish.
RunStage StageOf(flash::Stage stage) {
    switch (stage) {
        case flash::Stage::BootWait:
            return RunStage::Boot;
        case flash::Stage::Sectors:
            return RunStage::Sectors;
        case flash::Stage::Finish:
        case flash::Stage::Ended:
            break;
    }
    return RunStage::Finish;
}

}  // namespace

// The chip model and path are set before the large-report search and the query, so both act on
// this entry. The pass records the answer and the large-report listing separately: a controller
// can answer while its large-report interface is not yet listed.
SelectionPass SelectPass(protocol::CIcTovik& device, const updater::ControllerEntry& entry) {
    SelectionPass pass;
    device.Reset();
    device.SetChipModel(entry.chipId);
    device.SelectDevicePath(entry.path.c_str());
    device.SetLargeReportIds(entry.vendorId, entry.productId);
    pass.largeReport = device.FindLargeReportInterfaces(entry.vendorId, entry.productId);
    int flag = 0;
    // The flag the query fills in is not kept; only the answer and the version go into the pass.
    pass.answered = device.ReadFirmwareVersion(flag, pass.firmware);
    return pass;
}

// "unknown" is reached only by a value outside the enumeration.
std::string_view StageName(RunStage stage) {
    switch (stage) {
        case RunStage::Access:
            return "access";
        case RunStage::Identify:
            return "identify";
        case RunStage::Boot:
            return "boot";
        case RunStage::Sectors:
            return "sectors";
        case RunStage::Finish:
            return "finish";
        case RunStage::Check:
            return "check";
    }
    return "unknown";
}

// Copies the attached controller, so later listings do not change what this run talks to. The
// result's identity fields come from the first entry.
ControllerRun::ControllerRun(const updater::AttachedController& controller, RunContext& context)
    : context_(context),
      controller_(controller),
      device_(std::make_unique<protocol::CIcTovik>(context.bus, context.clock)) {
    // Each run talks to its own controller: its own large-report list and workers.
    device_->KeepOwnLists();
    const updater::ControllerEntry& first = controller_.First();
    result_.port = controller_.port;
    result_.path = first.path;
    result_.vendorId = first.vendorId;
    result_.productId = first.productId;
    result_.product = controller_.product;
    result_.manufacturer = controller_.manufacturer;
    result_.chipBefore = first.chipId;
    // A provisional total from the chip model, shown before the job exists; StartJob replaces it
    // with the job's own count.
    result_.sectorsTotal = protocol::ImageSectorCount(first.chipId);
    // Due at once, so the scheduler's first pass advances the run.
    due_ = context_.clock->Now();
}

ControllerRun::~ControllerRun() {
    job_.reset();  // holds a reference to the protocol object
}

// Before End it measures live time from the first Advance, and 0 before that. After End it returns
// the value End stored. Example: started at 1000 ms, now 3500 ms gives 2.5.
double ControllerRun::Seconds() const {
    if (ended_)
        return result_.seconds;
    if (!started_)
        return 0;
    return static_cast<double>((context_.clock->Now() - start_).count()) / kMillisPerSecond;
}

// True from StartJob until the job ends. The check phase returns false even though the controller
// has just restarted.
bool ControllerRun::Writing() const {
    return !ended_ && phase_ == Phase::Job;
}

// Advance does not compare the clock with due_; the scheduler calls it only when the run is due.
void ControllerRun::Advance() {
    if (ended_)
        return;
    if (!started_) {
        started_ = true;
        start_ = context_.clock->Now();
        phaseStart_ = start_;
        // Announced before the first phase step, so the observer hears of the controller even when
        // access fails at once.
        Tell("found: chip " + Hex4(result_.chipBefore) + ", " + platform::ToUtf8(result_.product));
    }
    switch (phase_) {
        case Phase::Access:
            AccessStep();
            return;
        case Phase::Identify:
            IdentifyStep();
            return;
        case Phase::Job:
            JobStep();
            return;
        case Phase::Check:
            CheckStep();
            return;
        case Phase::Ended:
            return;
    }
}

void ControllerRun::Tell(std::string_view note) {
    if (context_.observer != nullptr)
        context_.observer->Progressed(*this, note);
}

// Every step that does not end the run calls this; otherwise due_ would stay in the past and the
// run would be stepped again at once.
void ControllerRun::WaitFor(Millis pause) {
    due_ = context_.clock->Now() + pause;
}

// A node that has just appeared belongs to root until udev applied the rule: a refusal counts
// only when it outlasts the settle time, as in the window.
void ControllerRun::AccessStep() {
    const platform::OpenError error = updater::TryAccess(*context_.bus, controller_.First().path);
    // phaseStart_ equals start_ on the first try, so the settle time counts from the run's start.
    const Millis waited = context_.clock->Now() - phaseStart_;
    switch (error) {
        case platform::OpenError::None:
            phase_ = Phase::Identify;
            stage_ = RunStage::Identify;
            phaseStart_ = context_.clock->Now();
            // Identification runs in the same call, with no pause after access is granted.
            IdentifyStep();
            return;
        case platform::OpenError::PermissionDenied:
            if (waited < updater::kAccessSettleTime) {
                // On the first Advance phaseStart_ and now are the same instant, so the waiting
                // note is told on the first refusal.
                if (waited.count() == 0)
                    Tell("no access yet: waiting for udev to apply the rule");
                WaitFor(updater::kAccessRetryPause);
                return;
            }
            Fail(RunStage::Access, kNoAccess, updater::AccessText(controller_.product));
            return;
        case platform::OpenError::NotFound:
            Fail(RunStage::Access, kGone, std::u16string(kGoneText));
            return;
        case platform::OpenError::Failed:
            Fail(RunStage::Access, kOpenFailed, std::u16string(kOpenFailedText));
            return;
    }
}

// Retries Select every kRetryPause until kIdentifyPatience has passed since phaseStart_. The
// failure then depends on whether any pass answered. Example: a controller that answers but lists
// no large-report interface for 2000 ms fails as NoLargeReportInterface; one that never answers
// fails as NotAnswering.
void ControllerRun::IdentifyStep() {
    if (Select()) {
        Tell("firmware version " + std::to_string(result_.firmwareBefore.value_or(0)));
        StartJob();
        return;
    }
    if (context_.clock->Now() - phaseStart_ < kIdentifyPatience) {
        WaitFor(kRetryPause);
        return;
    }
    if (result_.firmwareBefore)
        Fail(RunStage::Identify, kNoLargeReportInterface, std::u16string(kNoLargeReportText));
    else
        Fail(RunStage::Identify, kNotAnswering, std::u16string(kNotAnsweringText));
}

// Any answering pass records firmwareBefore, even when its large-report interface is missing, so
// the second entry can overwrite the first's version. selected_ keeps a copy of the first entry
// that has both.
bool ControllerRun::Select() {
    const int passes =
        std::min<int>(kSelectionPasses, static_cast<int>(controller_.entries.size()));
    for (int pass = 0; pass < passes; ++pass) {
        const updater::ControllerEntry& entry = controller_.entries[pass];
        const SelectionPass selected = SelectPass(*device_, entry);
        if (!selected.answered)
            continue;
        result_.firmwareBefore = selected.firmware;
        if (!selected.largeReport)
            continue;
        selected_ = entry;
        return true;
    }
    return false;
}

// As the window's update: the ids of the entry that answered for the large-report search, its
// chip model, the carried firmware in the chip's image area.
void ControllerRun::StartJob() {
    // Select returned true just before, so selected_ holds a value here.
    const updater::ControllerEntry& entry = *selected_;
    device_->SetLargeReportIds(entry.vendorId, entry.productId);
    device_->SetChipModel(entry.chipId);
    // The job keeps references to device_ and the clock, and gets this run as listener so its
    // events reach Happened during Start and Step.
    job_.emplace(*device_, *context_.clock,
                 flash::FirmwareImage(entry.chipId, context_.firmware, false),
                 static_cast<flash::Listener*>(this));
    // The job's count replaces the provisional one from the constructor.
    result_.sectorsTotal = job_->SectorCount();
    phase_ = Phase::Job;
    stage_ = RunStage::Boot;
    phaseStart_ = context_.clock->Now();
    Follow(job_->Start());
}

void ControllerRun::JobStep() {
    // Passes on the stage the previous result named as next.
    Follow(job_->Step(jobStage_));
}

// The next step comes one step period after this one ended, as the window's timers set it.
void ControllerRun::Follow(const flash::StepResult& result) {
    // AllSectorsWritten moves the run to Finish whatever stage comes next. When the job has not
    // ended, StageOf(next) then overwrites any stage a Happened event set during this step.
    if (result.outcome == flash::Outcome::AllSectorsWritten) {
        stage_ = RunStage::Finish;
        Tell("every sector confirmed, the write end taken");
    }
    if (result.next == flash::Stage::Ended) {
        JobEnded(result);
        return;
    }
    jobStage_ = result.next;
    stage_ = StageOf(result.next);
    WaitFor(flash::FlashJob::kStepPeriod);
}

// Called by the job from inside Start or Step, and so inside Advance. It only updates stage_, the
// confirmed count and notes; outcomes not listed are ignored.
void ControllerRun::Happened(const flash::Event& event) {
    using flash::Outcome;
    switch (event.outcome) {
        case Outcome::BootRequested:
            stage_ = RunStage::Boot;
            Tell("boot request taken: the code flash is cleared, waiting for the boot loader");
            return;
        case Outcome::InBootLoader:
            stage_ = RunStage::Sectors;
            Tell("runs its boot loader: the sectors begin");
            return;
        case Outcome::BootLoaderAnswered:
            stage_ = RunStage::Sectors;
            Tell("the boot loader answered: the sectors begin");
            return;
        case Outcome::WriteStartRefused:
            stage_ = RunStage::Sectors;
            Tell(platform::ToUtf8(updater::kWriteStartFailed) +
                 " (the write start was not taken; the sectors follow)");
            return;
        case Outcome::SectorsConfirmed:
            // The confirmed count follows the event's sector; a count of 0 updates silently, with
            // no note.
            result_.sectorsConfirmed = event.sector;
            if (event.sector > 0) {
                Tell("sector " + std::to_string(event.sector) + "/" +
                     std::to_string(result_.sectorsTotal) + " confirmed");
            }
            return;
        case Outcome::Finished:
            Tell("restarted into the firmware");
            return;
        default:
            return;
    }
}

// Only Finished leads on, into the check phase; every other outcome fails the run. leftBus_ is
// cleared so CheckStep starts from not having seen the controller leave, and its first look comes
// after kCheckPause.
void ControllerRun::JobEnded(const flash::StepResult& result) {
    using flash::Outcome;
    const std::string outcome = flash::OutcomeName(result.outcome);
    switch (result.outcome) {
        case Outcome::Finished:
            phase_ = Phase::Check;
            stage_ = RunStage::Check;
            phaseStart_ = context_.clock->Now();
            leftBus_ = false;
            WaitFor(kCheckPause);
            return;
        case Outcome::BootRequestRefused:
        case Outcome::BootLoaderMissing:
            Fail(RunStage::Boot, outcome, std::u16string(updater::kCannotClearFlash));
            return;
        case Outcome::SectorFailed:
            // The failed sector's number is appended to the message and also kept as the failure's
            // sector.
            Fail(RunStage::Sectors, outcome,
                 std::u16string(updater::kCannotWriteSector) + platform::DecimalText(result.sector),
                 result.sector);
            return;
        case Outcome::NotRestarted:
            Fail(RunStage::Finish, outcome, std::u16string(updater::kNotRestarted));
            return;
        default:
            // When the job ends, Follow does not map its stage, so stage_ is still the stage
            // before the end, or Finish after AllSectorsWritten.
            Fail(stage_, outcome, Ascii(outcome));
            return;
    }
}

// The controller restarts into the firmware: it leaves the bus and comes back on the same port.
// A controller still listed is asked only once it was seen gone, or after the time it may take
// to leave.
void ControllerRun::CheckStep() {
    // A copy: the listing may be made anew while the controller is asked.
    std::optional<updater::AttachedController> back;
    // When several listed controllers share the port, the last one wins.
    for (const auto& controller : context_.listing()) {
        if (controller.port == controller_.port)
            back = controller;
    }
    const Millis waited = context_.clock->Now() - phaseStart_;
    // Absent counts as having left the bus. Still absent when kComebackTime (10000 ms) has passed
    // since phaseStart_ means NotBack.
    if (!back) {
        leftBus_ = true;
        if (waited >= kComebackTime) {
            Fail(RunStage::Check, kNotBack, std::u16string(kNotBackText));
            return;
        }
        WaitFor(kCheckPause);
        return;
    }
    // A controller listed but never seen gone is not asked until kLeaveTime (2000 ms) has passed.
    // Example: gone at 300 ms and back at 800 ms, it is asked at 800 ms; never gone, it is asked
    // from 2000 ms on.
    if (!leftBus_ && waited < kLeaveTime) {
        WaitFor(kCheckPause);
        return;
    }
    // An answer ends the run either way, in AskAfterRestart.
    if (AskAfterRestart(*back))
        return;
    // Back but silent past kComebackTime fails with the same outcome name as identification, but
    // with its own text.
    if (waited >= kComebackTime) {
        Fail(RunStage::Check, kNotAnswering, std::u16string(kSilentAfterRestartText));
        return;
    }
    WaitFor(kCheckPause);
}

// Runs selection passes on the returned controller's entries without requiring a large-report
// interface. The first entry that answers decides: it ends the run as a failure when the device
// reports boot mode, and as finished otherwise. Returns false only when no pass answered.
bool ControllerRun::AskAfterRestart(const updater::AttachedController& back) {
    const int passes = std::min<int>(kSelectionPasses, static_cast<int>(back.entries.size()));
    for (int pass = 0; pass < passes; ++pass) {
        const updater::ControllerEntry& entry = back.entries[pass];
        const SelectionPass selected = SelectPass(*device_, entry);
        if (!selected.answered)
            continue;
        result_.chipAfter = entry.chipId;
        result_.firmwareAfter = selected.firmware;
        Tell("back on its port: chip " + Hex4(entry.chipId) + ", firmware version " +
             std::to_string(selected.firmware));
        // Reads the protocol object's state after the pass that just answered.
        if (device_->IsInBootMode()) {
            Fail(RunStage::Check, kBootLoaderAfterRestart,
                 std::u16string(kBootLoaderAfterRestartText));
            return true;
        }
        Finish();
        return true;
    }
    return false;
}

// Empty outside the job phase, so Check, Access and Identify report nothing half-written here. The
// text is chosen by the stage the next job step would take.
std::u16string ControllerRun::HalfWritten() const {
    if (ended_ || phase_ != Phase::Job || !job_)
        return {};
    const std::u16string port = Ascii(controller_.port);
    const int count = job_->SectorCount();
    switch (jobStage_) {
        case flash::Stage::BootWait:
            return u"port " + port +
                   u": the code flash is cleared and the boot loader was awaited; the controller "
                   u"has no firmware until it is updated again";
        case flash::Stage::Sectors: {
            // SectorIndex is shown one-based and clamped to 1..max(count, 1). Example: index 4 of
            // 32 gives sector 5 of 32; index -1 gives 1; a count of 0 gives 1.
            const int sector = std::clamp(job_->SectorIndex() + 1, 1, std::max(count, 1));
            return u"port " + port + u": the firmware was being written (sector " +
                   platform::DecimalText(sector) + u" of " + platform::DecimalText(count) +
                   u"); the controller keeps running its boot loader, without firmware, until "
                   u"it is updated again";
        }
        // Finish and Ended fall through to the text for all sectors written with the restart not
        // sent.
        case flash::Stage::Finish:
        case flash::Stage::Ended:
            break;
    }
    return u"port " + port +
           u": every sector is written, but the restart was not sent; unplug and replug the "
           u"controller";
}

void ControllerRun::Cancel() {
    // Runs in the job or check phase keep running, so a first interrupt lets a write already under
    // way finish.
    if (ended_ || phase_ == Phase::Job || phase_ == Phase::Check)
        return;
    // stage_ is Access or Identify here.
    Fail(stage_, kInterrupted, std::u16string(kCancelledText));
}

void ControllerRun::Abandon() {
    if (ended_)
        return;
    switch (phase_) {
        case Phase::Job: {
            // A sector is given only while sectors are being written and the job has a valid
            // index.
            const int index = job_ ? job_->SectorIndex() : -1;
            std::optional<int> sector;
            if (jobStage_ == flash::Stage::Sectors && index >= 0)
                sector = index;
            // HalfWritten is evaluated as an argument before Fail runs End; afterwards ended_ is
            // set and it would return empty.
            Fail(stage_, kInterrupted, HalfWritten(), sector);
            return;
        }
        case Phase::Check:
            Fail(RunStage::Check, kInterrupted,
                 u"port " + Ascii(controller_.port) +
                     u": the firmware is written and the controller restarted; the check that "
                     u"it runs the firmware was left");
            return;
        case Phase::Access:
        case Phase::Identify:
        case Phase::Ended:
            Cancel();
            return;
    }
}

// Records the failure and the stage it names, then ends the run. Callers guard against an ended
// run: Cancel and Abandon check ended_, and Advance returns early once ended.
void ControllerRun::Fail(RunStage stage, std::string outcome, std::u16string message,
                         std::optional<int> sector) {
    RunFailure failure;
    failure.stage = stage;
    failure.sector = sector;
    failure.outcome = std::move(outcome);
    failure.message = std::move(message);
    result_.failure = std::move(failure);
    stage_ = stage;
    End();
}

void ControllerRun::Finish() {
    // With no failure, RunResult::Finished() is true.
    result_.failure.reset();
    End();
}

void ControllerRun::End() {
    // Computed before ended_ is set, so Seconds measures live time instead of returning the stale
    // stored value.
    result_.seconds = Seconds();
    ended_ = true;
    phase_ = Phase::Ended;
    if (result_.Finished()) {
        Tell("finished");
        return;
    }
    const RunFailure& failure = *result_.failure;
    const std::string message = platform::ToUtf8(failure.message);
    // Only the message's first line goes into the note; find returns npos when there is no
    // newline, and substr then keeps the whole text.
    Tell("failed at " + std::string(StageName(failure.stage)) + ": " +
         message.substr(0, message.find('\n')));
}

}  // namespace cli
