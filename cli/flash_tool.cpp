/*
 * Runs the command line: it parses the options, answers help and version directly, and drives
 * ControllerRuns on one thread for list, update and station. FlashTool lists the attached
 * controllers at most once per poll period and picks those the options name. Its loop advances the
 * due runs, takes arrivals in station mode, prints each ended run's result and sleeps in short
 * slices until something is due. Pauses inside a run's step go through YieldingClock so other runs
 * step meanwhile, with inStep_ limiting this to the outermost step. A first interrupt stops
 * arrivals and cancels runs that changed nothing; a second abandons every run.
 */
#include "cli/flash_tool.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/controller_run.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "ostrel/hid_client.h"
#include "platform/recording_bus.h"
#include "platform/text.h"
#include "protocol/chip_models.h"
#include "protocol/ic_tovik.h"
#include "updater/access.h"
#include "updater/attached_controllers.h"

namespace cli {
namespace {

using platform::Millis;
using updater::AttachedController;

// Converts --wait seconds into a deadline: 5 gives 5000 ms.
constexpr Millis kMillisPerSecond{1000};
// The same two-entry cap the runs use, for the list command's query.
constexpr int kSelectionPasses = 2;

// The clock of the runs' protocol objects and flash jobs. A pause inside one run's step (the
// pacing after a transfer, the settle time after the write start) lets the other runs take their
// due steps meanwhile, so that the runs share one thread without waiting for each other's pauses.
// A pause is a least time: it ends when its time has passed and the steps taken meanwhile are done.
// Waits for a worker's transfer go to the clock below as they are.
class YieldingClock final : public platform::Clock {
  public:
    using Others = std::function<void(Millis until)>;
    YieldingClock(std::shared_ptr<platform::Clock> inner, Others others)
        : inner_(std::move(inner)), others_(std::move(others)) {}

    Millis Now() const override { return inner_->Now(); }
    // The end is fixed before others_ runs, so time spent on other runs' steps counts toward this
    // pause, and only the remainder is slept. Example: a 30 ms pause with others taking 40 ms
    // sleeps nothing; with others taking 10 ms it sleeps 20 ms.
    void Sleep(Millis duration) override {
        const Millis end = inner_->Now() + duration;
        others_(end);
        const Millis now = inner_->Now();
        if (now < end)
            inner_->Sleep(end - now);
    }
    // Waits for a transfer do not yield to other runs.
    bool WaitFor(platform::Completion& completion, Millis timeout) override {
        return inner_->WaitFor(completion, timeout);
    }

  private:
    std::shared_ptr<platform::Clock> inner_;
    Others others_;
};

// Stands in when the environment gives no interrupt source: the count stays 0, so Ctrl-C is never
// heard.
class NoInterrupts final : public Interrupts {
  public:
    int Count() const override { return 0; }
};

// Joins ports as "a, b, c"; no controllers give an empty text.
std::string JoinPorts(const std::vector<AttachedController>& controllers) {
    std::string ports;
    for (const auto& controller : controllers) {
        if (!ports.empty())
            ports += ", ";
        ports += controller.port;
    }
    return ports;
}

// --quiet wins; otherwise live progress only on a terminal.
ProgressStyle StyleFor(const Options& options, const Output& err) {
    if (options.quiet)
        return ProgressStyle::Quiet;
    return err.IsTerminal() ? ProgressStyle::Live : ProgressStyle::Plain;
}

class FlashTool {
  public:
    FlashTool(const Options& options, ToolEnvironment& environment)
        : options_(options),
          env_(environment),
          interrupts_(environment.interrupts != nullptr ? *environment.interrupts : none_),
          progress_(*environment.err, *environment.clock, StyleFor(options, *environment.err)),
          table_(std::make_unique<CHidClient>()) {
        context_.bus = env_.bus;
        // Only the runs get the yielding clock; the tool's own waits (SleepUntil,
        // WaitForControllers, Query) use env_.clock directly.
        context_.clock = std::make_shared<YieldingClock>(
            env_.clock, [this](Millis until) { AdvanceOthers(until); });
        context_.firmware = env_.firmware;
        // Every run sees the tool's cached listing. The reference stays valid only until the next
        // relisting replaces listing_.
        context_.listing = [this]() -> const std::vector<AttachedController>& { return Listing(); };
        context_.observer = &progress_;
    }

    int Run() {
        switch (options_.command) {
            case Command::List:
                return List();
            case Command::Update:
                return Update();
            case Command::Station:
                return Station();
            case Command::Help:
            case Command::Version:
                break;
        }
        // RunFlashTool answers Help and Version itself, so this return is reached only from an
        // unlisted command.
        return kExitUsage;
    }

  private:
    Millis Now() const { return env_.clock->Now(); }

    void Error(const std::string& text) {
        progress_.Message(env_.programName + ": " + text + "\n");
    }

    // The attached controllers, listed at most once per poll period.
    const std::vector<AttachedController>& Listing() {
        // Relists on the first call or once a poll period has passed since the last listing.
        if (!listedAt_ || Now() - *listedAt_ >= kPollPeriod) {
            listing_ = updater::ListAttachedControllers(*table_);
            listedAt_ = Now();
        }
        return listing_;
    }

    const std::vector<AttachedController>& FreshListing() {
        // Forces a relisting by dropping the time of the last one.
        listedAt_.reset();
        return Listing();
    }

    // Sleeps until `when` (at most one loop slice, so that an interrupt is heard soon).
    void SleepUntil(Millis when) {
        const Millis now = Now();
        if (when <= now)
            return;
        // Sleeps nothing when already due; otherwise the smaller of the remaining time and
        // kLoopSlice.
        env_.clock->Sleep(std::min(when - now, kLoopSlice));
    }

    // ---- Which controllers --------------------------------------------------------------------

    enum class Selection { Chosen, NotFound, Ambiguous };

    // The controllers the options name among those listed, in the order the ports were given.
    Selection Choose(const std::vector<AttachedController>& listed,
                     std::vector<AttachedController>& chosen) const {
        // With ports given, every port must be listed, or the result is NotFound even when some
        // ports were found. The chosen controllers follow the order of the ports. Without ports,
        // an empty listing is NotFound, and update with more than one controller and no --all is
        // Ambiguous; every other case takes all of them.
        chosen.clear();
        if (!options_.ports.empty()) {
            for (const std::string& port : options_.ports) {
                const auto found = std::find_if(listed.begin(), listed.end(),
                                                [&](const auto& c) { return c.port == port; });
                if (found == listed.end())
                    return Selection::NotFound;
                chosen.push_back(*found);
            }
            return Selection::Chosen;
        }
        if (listed.empty())
            return Selection::NotFound;
        if (!options_.all && options_.command == Command::Update && listed.size() > 1)
            return Selection::Ambiguous;
        chosen = listed;
        return Selection::Chosen;
    }

    // Waits up to --wait for the controllers the options name; the exit status when they are
    // not there.
    std::optional<int> WaitForControllers(std::vector<AttachedController>& chosen) {
        // A --wait of 0 sets the deadline to now, so only one listing is tried.
        const Millis deadline = Now() + kMillisPerSecond * options_.waitSeconds;
        while (true) {
            // A fresh listing on each try, so the cache cannot hide an arrival.
            const auto& listed = FreshListing();
            switch (Choose(listed, chosen)) {
                case Selection::Chosen:
                    return std::nullopt;
                case Selection::Ambiguous:
                    Error(std::to_string(listed.size()) + " controllers are attached (ports " +
                          JoinPorts(listed) + "): name them with --port, or give --all");
                    return kExitUsage;
                case Selection::NotFound:
                    break;
            }
            // An interrupt also ends the wait, and is reported as not found.
            if (Now() >= deadline || interrupts_.Count() > 0) {
                NotFound(listed);
                return kExitNoController;
            }
            env_.clock->Sleep(kPollPeriod);
        }
    }

    void NotFound(const std::vector<AttachedController>& listed) {
        std::string text;
        if (options_.ports.empty()) {
            text = "no controller found";
        } else {
            // Names only the ports missing from the listing, with the attached ports after them.
            std::string missing;
            for (const std::string& port : options_.ports) {
                const bool there = std::any_of(listed.begin(), listed.end(),
                                               [&](const auto& c) { return c.port == port; });
                if (!there)
                    missing += (missing.empty() ? "" : ", ") + port;
            }
            text = "no controller at port " + missing;
            if (!listed.empty())
                text += " (attached: " + JoinPorts(listed) + ")";
        }
        if (options_.waitSeconds > 0)
            text += " within " + std::to_string(options_.waitSeconds) + " s";
        Error(text);
    }

    // ---- list ---------------------------------------------------------------------------------

    int List() {
        std::vector<AttachedController> chosen;
        if (const auto status = WaitForControllers(chosen))
            return *status;
        std::vector<ListedController> listed;
        for (const auto& controller : chosen) listed.push_back(Query(controller));
        if (options_.json) {
            for (const auto& entry : listed) env_.out->Write(ControllerJson(entry));
        } else {
            env_.out->Write(ControllerTable(listed));
        }
        return kExitFinished;
    }

    // Waits out udev's settle time as the window does; a refusal that outlasts it is told.
    platform::OpenError WaitForAccess(const std::u16string& path) {
        // Retries only on PermissionDenied, until the settle time has passed; any other result
        // returns at once.
        const Millis deadline = Now() + updater::kAccessSettleTime;
        platform::OpenError error = updater::TryAccess(*env_.bus, path);
        while (error == platform::OpenError::PermissionDenied && Now() < deadline) {
            env_.clock->Sleep(updater::kAccessRetryPause);
            error = updater::TryAccess(*env_.bus, path);
        }
        return error;
    }

    ListedController Query(const AttachedController& controller) {
        ListedController listed;
        listed.controller = controller;
        const uint16_t chip = controller.First().chipId;
        // A first guess from the chip id alone; an answering pass below replaces it.
        listed.mode = protocol::BootModeWithoutQuery(chip) ? ControllerMode::BootLoader
                                                           : ControllerMode::Unknown;
        const platform::OpenError error = WaitForAccess(controller.First().path);
        if (error != platform::OpenError::None) {
            listed.access = error == platform::OpenError::PermissionDenied
                                ? ControllerAccess::Denied
                                : ControllerAccess::Failed;
            // Only a refusal is told; other open failures are recorded as Failed silently.
            if (listed.access == ControllerAccess::Denied)
                Error("port " + controller.port + ": " +
                      platform::ToUtf8(updater::AccessText(controller.product)));
            return listed;
        }
        listed.access = ControllerAccess::Granted;
        // A protocol object of its own, on the real clock, for each queried controller.
        protocol::CIcTovik device(env_.bus, env_.clock);
        device.KeepOwnLists();
        const int passes =
            std::min<int>(kSelectionPasses, static_cast<int>(controller.entries.size()));
        // The first entry that answers sets the firmware and the mode. When none answers, both
        // stay as they were set above.
        for (int pass = 0; pass < passes; ++pass) {
            const SelectionPass selected = SelectPass(device, controller.entries[pass]);
            if (!selected.answered)
                continue;
            listed.firmware = selected.firmware;
            listed.mode =
                device.IsInBootMode() ? ControllerMode::BootLoader : ControllerMode::Application;
            break;
        }
        return listed;
    }

    // ---- update and station -------------------------------------------------------------------

    int Update() {
        std::vector<AttachedController> chosen;
        if (const auto status = WaitForControllers(chosen))
            return *status;
        // Every run starts before the loop, so their steps interleave.
        for (const auto& controller : chosen) Begin(controller);
        Loop(false);
        return Summary();
    }

    int Station() {
        if (!options_.quiet)
            progress_.Message(env_.programName +
                              ": station: every controller plugged in is updated; Ctrl-C ends\n");
        // Station makes no first selection: every controller, including those already attached,
        // arrives through TakeArrivals.
        Loop(true);
        return Summary();
    }

    void Begin(const AttachedController& controller) {
        // The run keeps a reference to context_; runs_ is declared after context_, so the runs are
        // destroyed first.
        runs_.push_back(std::make_unique<ControllerRun>(controller, context_));
        progress_.Add(*runs_.back());
    }

    // Runs every run to its end; in station mode also takes the arrivals, until interrupted.
    void Loop(bool station) {
        // HearInterrupts clears accepting on the first interrupt.
        bool accepting = station;
        Millis nextPoll = Now();
        while (true) {
            if (HearInterrupts(accepting))
                return;
            if (accepting && Now() >= nextPoll) {
                TakeArrivals();
                nextPoll = Now() + kPollPeriod;
            }
            AdvanceDueRuns();
            // Update ends when every run has ended and been reported; station does the same only
            // after an interrupt stopped accepting.
            if (!accepting && runs_.empty())
                return;
            progress_.Tick();
            // The next wake is the earliest of one loop slice, any run's due time and, while
            // accepting, the next poll.
            Millis next = Now() + kLoopSlice;
            for (const auto& run : runs_) next = std::min(next, run->Due());
            if (accepting)
                next = std::min(next, nextPoll);
            SleepUntil(next);
        }
    }

    // True when the loop must end at once (the second interrupt).
    bool HearInterrupts(bool& accepting) {
        // The first interrupt is handled once (stopping_). Cancel ends only runs in access or
        // identification, and those are reported at once. A count of 2 or more then abandons every
        // remaining run; a count that jumps straight to 2 does both in one call.
        const int count = interrupts_.Count();
        if (count >= 1 && !stopping_) {
            stopping_ = true;
            accepting = false;
            for (const auto& run : runs_) run->Cancel();
            ReportEnded();
            if (!runs_.empty()) {
                Error("waiting for " + std::to_string(runs_.size()) +
                      " run(s) in progress to end; Ctrl-C again stops at once and leaves them "
                      "half-written");
            }
        }
        if (count < 2)
            return false;
        for (const auto& run : runs_) {
            // The half-written text is taken before Abandon, since an ended run reports nothing.
            const std::u16string left = run->HalfWritten();
            run->Abandon();
            if (!left.empty())
                Error("stopped, left half-written: " + platform::ToUtf8(left));
        }
        ReportEnded();
        return true;
    }

    void TakeArrivals() {
        const auto& listed = Listing();
        // A controller that left the bus after its run is updated again when it comes back.
        std::erase_if(done_, [&](const std::string& port) {
            return std::none_of(listed.begin(), listed.end(),
                                [&](const auto& c) { return c.port == port; });
        });
        for (const auto& controller : listed) {
            const bool running = std::any_of(runs_.begin(), runs_.end(), [&](const auto& run) {
                return run->Port() == controller.port;
            });
            // A port with a live run or already done is skipped.
            if (!running && !done_.contains(controller.port))
                Begin(controller);
        }
    }

    // The run that is due first at or before `until`, among those not taking a step now.
    ControllerRun* NextDue(Millis until) const {
        ControllerRun* next = nullptr;
        for (const auto& run : runs_) {
            // Ended runs stay in runs_ until ReportEnded, so they are skipped here. Runs in
            // inStep_ are skipped so that no run is entered again while its own step is under way.
            if (run->Ended() || run->Due() > until || InStep(*run))
                continue;
            // Ties go to the run listed first.
            if (next == nullptr || run->Due() < next->Due())
                next = run.get();
        }
        return next;
    }

    bool InStep(const ControllerRun& run) const {
        return std::find(inStep_.begin(), inStep_.end(), &run) != inStep_.end();
    }

    void Step(ControllerRun& run) {
        // Pushed around Advance so that an AdvanceOthers called from a pause inside this step sees
        // the run as busy.
        inStep_.push_back(&run);
        run.Advance();
        inStep_.pop_back();
    }

    // Each run whose time has come does one step, the one due first first.
    void AdvanceDueRuns() {
        while (ControllerRun* run = NextDue(Now())) Step(*run);
        ReportEnded();
    }

    // While a run's step pauses until `until`: the other runs take the steps that fall due
    // meanwhile.
    void AdvanceOthers(Millis until) {
        if (inStep_.size() > 1)
            return;  // only the outermost step lets others step: pauses stay near their length
        // Steps the runs that fall due before the pause ends, sleeping on the real clock up to
        // each one's due time. It stops when none is due by then, and YieldingClock sleeps
        // whatever is left.
        while (Now() < until) {
            ControllerRun* run = NextDue(until);
            if (run == nullptr)
                return;
            if (run->Due() > Now())
                env_.clock->Sleep(run->Due() - Now());
            Step(*run);
        }
    }

    // Removes each ended run after printing its result, counting it and recording its port in
    // done_. Runs that ended during another run's pause are picked up at the next call.
    void ReportEnded() {
        for (auto it = runs_.begin(); it != runs_.end();) {
            if (!(*it)->Ended()) {
                ++it;
                continue;
            }
            const RunResult& result = (*it)->Result();
            progress_.Remove(**it);
            progress_.Print(*env_.out, options_.json ? ResultJson(result) : ResultText(result));
            ++(result.Finished() ? finished_ : failed_);
            done_.insert(result.port);
            it = runs_.erase(it);
        }
    }

    int Summary() {
        if (!options_.quiet) {
            progress_.Message(std::to_string(finished_) + " finished, " + std::to_string(failed_) +
                              " failed\n");
        }
        // Cancelled and abandoned runs count as failed, so an interrupted run gives kExitFailed.
        return failed_ > 0 ? kExitFailed : kExitFinished;
    }

    const Options& options_;
    ToolEnvironment& env_;
    NoInterrupts none_;
    const Interrupts& interrupts_;
    Progress progress_;
    std::unique_ptr<CHidClient> table_;
    std::vector<AttachedController> listing_;
    std::optional<Millis> listedAt_;
    RunContext context_;
    std::vector<std::unique_ptr<ControllerRun>> runs_;
    // The runs whose step is on the way, the innermost last (a step pauses and lets others step).
    std::vector<const ControllerRun*> inStep_;
    // The ports whose run ended, kept so station mode does not start them again.
    std::set<std::string> done_;
    bool stopping_ = false;
    int finished_ = 0;
    int failed_ = 0;
};

// The run with --record: every operation on the bus also goes into the file; a failed run names
// it, so that the user can attach it to a problem report.
int RunRecorded(const Options& options, ToolEnvironment& environment) {
    // The caller guarantees a record file. The recording bus replaces both the environment's bus
    // and the installed bus while the tool runs.
    const std::string& file = *options.recordFile;
    std::error_code error;
    const std::shared_ptr<platform::RecordingBus> recording = platform::RecordingBus::Start(
        environment.bus, environment.clock, platform::FromUtf8(file),
        platform::HeaderOf(environment.programName, ProgramVersion(), options.recordedArguments,
                           options.recordAnonymous),
        &error);
    if (!recording) {
        environment.err->Write(environment.programName + ": cannot write the recording '" + file +
                               "': " + error.message() + "\n");
        return kExitUsage;
    }
    const std::shared_ptr<platform::HidBus> inner = environment.bus;
    environment.bus = recording;
    platform::InstallHidBus(recording);
    // Overwritten by the tool's status; it remains only if Run throws.
    int status = kExitFailed;
    {
        FlashTool tool(options, environment);
        status = tool.Run();
    }
    // Restored in the reverse order of installation.
    platform::InstallHidBus(inner);
    environment.bus = inner;
    recording->Finish();
    // A write error is told first; otherwise the file is named only when the run did not finish
    // cleanly.
    if (const auto failure = recording->WriteError()) {
        environment.err->Write(environment.programName + ": the recording '" + file +
                               "' is incomplete: " + failure->message() + "\n");
    } else if (status != kExitFinished) {
        environment.err->Write(environment.programName + ": the recording of this run is in '" +
                               file + "'\n");
    }
    return status;
}

}  // namespace

int RunFlashTool(std::span<const std::string_view> arguments, ToolEnvironment& environment) {
    const ParsedOptions parsed = ParseOptions(arguments);
    // A parse error prints the error and a pointer to --help, with the usage status.
    if (!parsed.options) {
        environment.err->Write(environment.programName + ": " + parsed.error + "\nTry '" +
                               environment.programName + " --help' for more information.\n");
        return kExitUsage;
    }
    const Options& options = *parsed.options;
    switch (options.command) {
        // Help and version are answered without any bus or listing.
        case Command::Help:
            environment.out->Write(HelpText(environment.programName));
            return kExitFinished;
        case Command::Version:
            environment.out->Write(VersionText());
            return kExitFinished;
        case Command::List:
        case Command::Update:
        case Command::Station:
            break;
    }
    if (!options.recordFile) {
        FlashTool tool(options, environment);
        return tool.Run();
    }
    return RunRecorded(options, environment);
}

}  // namespace cli
