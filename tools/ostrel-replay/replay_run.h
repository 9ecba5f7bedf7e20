// ostrel-replay: runs a program against a recording of the HID bus (platform/replay_bus.h) on a
// virtual clock, and tells whether it did exactly what the recording holds, or where it first
// differed.
//
//   ostrel-replay FILE [--program ostrel|ostrel-flash] [--check]
//
// The updater window (`ostrel`) runs on the headless dialog framework: its user answers every
// box with its first button (OK), waits until the recording has been played and the time the
// recorded run went on after its last operation has passed, and closes the window. ostrel-flash
// runs with the arguments the recording keeps. --check also holds the program to the recorded
// times, operation by operation (docs/recording.md).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bus_recording.h"
#include "platform/replay_bus.h"
#include "platform/ui/headless/headless_backend.h"

namespace replay {

inline constexpr int kExitSame = 0;
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreadable = 3;  // the recording cannot be read

// How far apart the program's time from one operation to the next and the recorded one may be
// under --check: a transfer on real hardware takes a few milliseconds that the virtual clock
// does not spend, and the window's timers come a little late on a loaded desktop.
inline constexpr platform::Millis kTimeTolerance{100};

enum class Program { Window, FlashTool };

// The program a recording was made by ("ostrel", "ostrel-demo": the window; "ostrel-flash",
// "ostrel-flash-demo": ostrel-flash); nothing for another name.
std::optional<Program> ProgramOf(std::string_view name);

// What the user of the window does while the recording plays, for the runs of the engineering
// window that the recording cannot tell (which buttons, which files): the tests give it.
// Without one, the plain window's user: waits for the end of the recording and closes the window.
using WindowUser =
    std::function<void(platform::ui::headless::HeadlessWindow&,
                       platform::ui::headless::HeadlessBackend&, const platform::ReplayBus&)>;

struct ReplayRequest {
    platform::Recording recording;
    std::optional<Program> program;  // none: the one that made the recording
    bool checkTimes = false;
    WindowUser user;
};

struct ReplayResult {
    bool same = false;
    // "the program did the 1234 operations of the recording", or the first difference.
    std::string report;
    // What the program showed: the window's boxes, ostrel-flash's output.
    std::string shown;
};

ReplayResult Replay(ReplayRequest request);

// The plain user's wait (also for a test's own user, after its actions): lets the window run
// until every recorded operation was answered or the replay differed, then for the time the
// recorded run went on after its last operation.
void WaitForTheEnd(platform::ui::headless::HeadlessWindow& window, const platform::ReplayBus& bus,
                   const platform::Recording& recording);

// Reads a recording file; nothing with the reason in `error`.
std::optional<platform::Recording> LoadRecording(const std::string& file, std::string& error);

// The command line (the arguments after the program name); gives the exit status.
int RunReplayTool(std::span<const std::string_view> arguments, std::string& out, std::string& err);

}  // namespace replay
