/*
 * Runs either the updater window on the headless backend or ostrel-flash against a ReplayBus built
 * from a parsed recording, then turns the bus's verdict into a ReplayResult. RunReplayTool parses
 * the options, loads the file and hands a ReplayRequest to Replay, which takes the program from
 * --program or else from the recording's header. Both replay paths install a process-wide HID bus
 * (ostrel-flash also a virtual clock) before the program starts. They uninstall it only after
 * platform::WaitForWorkers, so worker threads still finishing an operation keep their bus. Judge
 * then reads bus.Verdict(): none means the run matched.
 */
#include "tools/ostrel-replay/replay_run.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/program_mode.h"
#include "cli/flash_tool.h"
#include "cli/output.h"
#include "firmware/embedded_firmware.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hid_bus.h"
#include "platform/text.h"
#include "platform/worker.h"

namespace replay {
namespace {

using platform::Millis;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

// How long the window may take beyond the recorded time of the last operation before the replay
// gives up waiting for the rest, and the longest quiet time at the end that is replayed.
constexpr Millis kGrace{60000};
// A recording whose end lies 20 minutes after its last operation is replayed for only 10 minutes
// (600000 ms) of quiet time after that operation.
constexpr Millis kLongestTail{600000};
// The window replays in engineering mode only when the recorded command line holds this exact
// argument.
constexpr std::string_view kEngineering = "--engineering";

// Gathers everything ostrel-flash writes to one stream, so that it can go into
// ReplayResult::shown.
class StringOutput final : public cli::Output {
  public:
    void Write(std::string_view text) override { text_ += text; }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// Close and Unwatch count as teardown: they are left out of LastWorkTime, and OnlyTeardownLeft
// stops the wait once only they remain, because they come from the closing of the window itself.
bool Teardown(const platform::BusOperation& op) {
    return op.op == platform::BusOp::Close || op.op == platform::BusOp::Unwatch;
}

// The time of the last operation that the window does before it is closed.
Millis LastWorkTime(const platform::Recording& recording) {
    // Walks from the back past trailing teardown: for …, Read at 5000, Close at 5200, Unwatch at
    // 5210 it gives 5000. An empty or all-teardown recording gives 0.
    for (auto it = recording.operations.rbegin(); it != recording.operations.rend(); ++it) {
        if (!Teardown(*it))
            return it->time;
    }
    return Millis(0);
}

bool OnlyTeardownLeft(const platform::ReplayBus& bus, const platform::Recording& recording) {
    const auto& operations = recording.operations;
    // Used() serves as an offset into the recorded operations, so it must not exceed their count;
    // an empty rest also counts as only teardown.
    return std::all_of(operations.begin() + static_cast<std::ptrdiff_t>(bus.Used()),
                       operations.end(), Teardown);
}

std::string SameReport(const platform::Recording& recording) {
    const auto& header = recording.header;
    return "same: the program did the " + std::to_string(recording.operations.size()) +
           " operations of the recording (" + header.program + " " + header.programVersion +
           " on " + header.kernel + ")";
}

// A verdict from the bus is the first difference and becomes the report; without one the run
// counts as the same. `shown` passes through unchanged.
ReplayResult Judge(const platform::ReplayBus& bus, const platform::Recording& recording,
                   std::string shown) {
    ReplayResult result;
    result.shown = std::move(shown);
    const std::optional<std::string> verdict = bus.Verdict();
    result.same = !verdict;
    result.report = verdict ? *verdict : SameReport(recording);
    return result;
}

// Without --check the bus gets no time tolerance.
std::optional<Millis> Tolerance(bool checkTimes) {
    if (!checkTimes)
        return std::nullopt;
    return kTimeTolerance;
}

// The backend is made first, so SharedCurrentClock below hands the bus the backend's virtual clock
// and both run on the same time.
ReplayResult ReplayWindow(ReplayRequest& request) {
    HeadlessBackend backend;  // installs its virtual clock as the process's clock
    const platform::Recording& recording = request.recording;
    auto bus = std::make_shared<platform::ReplayBus>(
        recording,
        platform::ReplayOptions{platform::SharedCurrentClock(), Tolerance(request.checkTimes)});
    // Installed before the dialog is constructed, so the window reaches the replay bus from its
    // start.
    platform::InstallHidBus(bus);
    ProgramMode mode;
    const auto& arguments = recording.header.arguments;
    mode.engineering =
        std::find(arguments.begin(), arguments.end(), kEngineering) != arguments.end();
    {
        COstrelDlg dialog(backend, mode);
        // Runs once the main dialog is up; whichever user acts, the callback ends by queuing Yes
        // and clicking Exit, so DoModal returns.
        backend.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
            if (request.user)
                request.user(window, backend, *bus);
            else
                WaitForTheEnd(window, *bus, recording);
            // A question before closing during a run is answered with Yes: the recording ended
            // there.
            backend.QueueBoxAnswer(platform::BoxResult::Yes);
            window.Click(control_ids::kExit);
        });
        dialog.DoModal();
    }
    platform::WaitForWorkers();
    platform::InstallHidBus(nullptr);
    std::string shown;
    // Every box the window showed becomes one line, caption then text, for the report of a
    // difference.
    for (const auto& box : backend.Boxes())
        shown += "box \"" + platform::ToUtf8(box.request.caption) +
                 "\": " + platform::ToUtf8(box.request.text) + "\n";
    return Judge(*bus, recording, std::move(shown));
}

// Drops "--record FILE" as a pair and any other argument starting with "--record": {"--record",
// "out.rec", "fw.bin"} gives {"fw.bin"}. The views point into `recorded`, which must outlive the
// result.
std::vector<std::string_view> ToolArguments(const std::vector<std::string>& recorded) {
    std::vector<std::string_view> arguments;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const std::string_view argument = recorded[i];
        // A replay writes no recording of its own.
        if (argument == "--record") {
            ++i;
            continue;
        }
        if (argument.starts_with("--record"))
            continue;
        arguments.push_back(argument);
    }
    return arguments;
}

// Its own VirtualClock is installed as the process's clock and handed to both the bus and the tool
// environment, so all three read the same virtual time.
ReplayResult ReplayFlashTool(ReplayRequest& request) {
    const platform::Recording& recording = request.recording;
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::InstallClock(clock);
    auto bus = std::make_shared<platform::ReplayBus>(
        recording, platform::ReplayOptions{clock, Tolerance(request.checkTimes)});
    platform::InstallHidBus(bus);
    StringOutput out;
    StringOutput err;
    cli::ToolEnvironment environment;
    environment.bus = bus;
    environment.clock = clock;
    environment.firmware = firmware::EmbeddedFirmware();
    environment.out = &out;
    environment.err = &err;
    environment.programName = "ostrel-flash";
    const std::vector<std::string_view> arguments = ToolArguments(recording.header.arguments);
    const int status = cli::RunFlashTool(arguments, environment);
    platform::WaitForWorkers();
    platform::InstallHidBus(nullptr);
    platform::InstallClock(nullptr);
    // `shown` holds standard output, then error output, then the exit status.
    return Judge(*bus, recording,
                 out.Text() + err.Text() + "exit status " + std::to_string(status) + "\n");
}

// An empty `program` means the one named in the recording's header.
struct ToolOptions {
    std::string file;
    std::optional<Program> program;
    bool check = false;
    bool help = false;
};

constexpr std::string_view kUsage =
    "Usage: ostrel-replay FILE [--program ostrel|ostrel-flash] [--check]\n"
    "Runs the program against a recording of the HID bus (made with --record) on a virtual\n"
    "clock and tells whether it did exactly what the recording holds.\n"
    "\n"
    "      --program NAME  the program to run: ostrel (the window, on a headless screen)\n"
    "                      or ostrel-flash; without it, the one that made the recording\n"
    "      --check         also hold the program to the recorded times: each operation must\n"
    "                      come as long after the one before as it did in the recording\n"
    "                      (within 100 ms; the wait for a device excepted, and up to\n"
    "                      500 ms of work where the program did not wait)\n"
    "  -h, --help          show this help and exit\n"
    "\n"
    "Exit status: 0 the same, 1 a difference (told with the operation where it began),\n"
    "2 a usage error, 3 the recording cannot be read.\n";

// Gives the message for a usage error, or nothing. --help ends parsing at once, so later bad
// arguments go unreported; "--program" as the last argument leaves the name empty and is refused;
// a lone "-" is taken as the file; a second file is refused.
std::optional<std::string> ParseToolOptions(std::span<const std::string_view> arguments,
                                            ToolOptions& options) {
    constexpr std::string_view kProgram = "--program";
    constexpr std::string_view kProgramJoined = "--program=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return std::nullopt;
        }
        if (argument == "--check") {
            options.check = true;
            continue;
        }
        if (argument == kProgram || argument.starts_with(kProgramJoined)) {
            std::string_view name;
            if (argument != kProgram)
                name = argument.substr(kProgramJoined.size());
            else if (i + 1 < arguments.size())
                name = arguments[++i];
            if (name != "ostrel" && name != "ostrel-flash")
                return "option '--program' takes ostrel or ostrel-flash";
            // Only the two names above reach ProgramOf here, so the demo names are refused on the
            // command line though a recording's header may name them.
            options.program = ProgramOf(name);
            continue;
        }
        if (argument.starts_with("-") && argument != "-")
            return "unrecognized option '" + std::string(argument) + "'";
        if (!options.file.empty())
            return "unexpected argument '" + std::string(argument) + "'";
        options.file = std::string(argument);
    }
    if (options.file.empty())
        return std::string("no recording given");
    return std::nullopt;
}

}  // namespace

// The demo builds replay as the same programs.
std::optional<Program> ProgramOf(std::string_view name) {
    if (name == "ostrel" || name == "ostrel-demo")
        return Program::Window;
    if (name == "ostrel-flash" || name == "ostrel-flash-demo")
        return Program::FlashTool;
    return std::nullopt;
}

// Runs until a difference or until only teardown is left, at the latest to lastWork + kGrace on
// the virtual clock, then plays the recorded tail: with lastWork 5000 and end 8000 it runs 3000 ms
// more; without an end it runs 0 ms. A timeout without a difference still plays the tail.
void WaitForTheEnd(HeadlessWindow& window, const platform::ReplayBus& bus,
                   const platform::Recording& recording) {
    const Millis lastWork = LastWorkTime(recording);
    window.RunUntil(
        [&] { return bus.Difference().has_value() || OnlyTeardownLeft(bus, recording); },
        lastWork + kGrace);
    if (bus.Difference())
        return;
    const Millis end = recording.end.value_or(lastWork);
    window.RunFor(std::clamp(end - lastWork, Millis(0), kLongestTail));
}

// An explicit program wins over the header; an unknown header name gives a result with `same`
// false and a report that asks for --program.
ReplayResult Replay(ReplayRequest request) {
    const std::optional<Program> program =
        request.program ? request.program : ProgramOf(request.recording.header.program);
    if (!program) {
        ReplayResult result;
        result.report = "the recording was made by \"" + request.recording.header.program +
                        "\", which cannot be replayed; give --program";
        return result;
    }
    return *program == Program::Window ? ReplayWindow(request) : ReplayFlashTool(request);
}

// Reading at most kMaxRecordingBytes; a read failure and a parse failure both come back as text
// that starts with the file name.
std::optional<platform::Recording> LoadRecording(const std::string& file, std::string& error) {
    std::error_code failure;
    const auto bytes =
        platform::ReadWholeFile(platform::FromUtf8(file), platform::kMaxRecordingBytes, &failure);
    if (!bytes) {
        error = file + ": " + failure.message();
        return std::nullopt;
    }
    std::string problem;
    auto recording = platform::ParseRecording(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &problem);
    if (!recording) {
        error = file + ": " + problem;
        return std::nullopt;
    }
    return recording;
}

// Exit statuses: usage 2, help 0, unreadable 3, then 0 or 1 from the replay. The program's output
// is printed only when the replay differed.
int RunReplayTool(std::span<const std::string_view> arguments, std::string& out, std::string& err) {
    ToolOptions options;
    if (const auto refused = ParseToolOptions(arguments, options)) {
        err +=
            "ostrel-replay: " + *refused + "\nTry 'ostrel-replay --help' for more information.\n";
        return kExitUsage;
    }
    if (options.help) {
        out += kUsage;
        return kExitSame;
    }
    std::string error;
    std::optional<platform::Recording> recording = LoadRecording(options.file, error);
    if (!recording) {
        err += "ostrel-replay: " + error + "\n";
        return kExitUnreadable;
    }
    // A recording without its end line only earns a warning; the replay still runs, and
    // WaitForTheEnd then plays no tail.
    if (!recording->end)
        err += "ostrel-replay: the recording has no last line (the run did not end normally)\n";
    ReplayRequest request;
    request.recording = std::move(*recording);
    request.program = options.program;
    request.checkTimes = options.check;
    const ReplayResult result = Replay(std::move(request));
    out += result.report + "\n";
    if (result.same)
        return kExitSame;
    if (!result.shown.empty())
        out += "what the program showed:\n" + result.shown;
    return kExitDifferent;
}

}  // namespace replay
