// The benchmark scenarios. Each prints its figures as result lines (bench/measure.h) and returns
// the process exit code: 0 when every measurement was taken, 1 when one failed.
#pragma once

#include <cstdint>
#include <filesystem>

#include "bench/buses.h"
#include "platform/ui/dialog_host.h"

namespace bench {

// Plug-in of a controller (a virtual one on SimBus, fixture nodes on hidraw), at a random phase
// of the poll period, to the first transfer that reaches it, with the real window waiting on the
// real clock: on the bus's watch, or with `poll` on a bus that cannot watch.
struct AttachOptions {
    BusKind bus = BusKind::Sim;
    bool poll = false;
    int plugs = 50;
    int others = 0;  // other makers' interfaces on the bus
    uint32_t seed = 1;
};
int RunAttachLatency(platform::ui::Backend& backend, const AttachOptions& options);

// CPU time and memory of the real window waiting for a controller that is not there: on the
// bus's watch, or polling on a bus that cannot watch.
struct IdleOptions {
    BusKind bus = BusKind::Sim;
    int others = 0;
    double seconds = 10;
    bool poll = false;        // the bus cannot watch: the window polls every 20 ms
    bool polling = true;      // false: the poll timer is stopped, for the idle window's baseline
    bool emptyTicks = false;  // the poll timer runs, its handler does not: the wake-ups alone
};
int RunIdlePolling(platform::ui::Backend& backend, const IdleOptions& options);

// From the exec of the process (a wall-clock time the caller took right before it) to the first
// turn of the event loop after the window is shown; ends the process there.
struct ColdStartOptions {
    int64_t execMicros = 0;  // CLOCK_REALTIME, microseconds since the epoch
    int64_t mainMicros = 0;  // the same, taken on entry to main
};
int RunColdStart(platform::ui::Backend& backend, const ColdStartOptions& options);
// The wall clock in microseconds since the epoch.
int64_t WallMicros();

// The cost of the work one poll tick does (rebuilding the device table), and of the steps the
// selection takes before its first transfer, without a window.
struct RefreshOptions {
    BusKind bus = BusKind::Sim;
    int others = 0;
    int rounds = 1000;
};
int RunRefreshCost(const RefreshOptions& options);

// The real time of each step of the EEPROM burn, verify and read of a virtual controller, beyond
// their schedule (timers and byte-command waits run on virtual time).
struct EepromStepsOptions {
    int bytes = 8192;
};
int RunEepromSteps(const EepromStepsOptions& options);

// A .Dat image of the addresses 0 to bytes-1 (EepromImageByte each, the signature of chip 0x3301
// kept at 238 and 239), written into the folder.
uint8_t EepromImageByte(int address);
std::filesystem::path WriteEepromImage(const std::filesystem::path& folder, int bytes);

// A whole burn on the real clock in the engineering window (Qt backend): the time each byte's
// step starts beyond its timer's period, and the wait of events posted to the window meanwhile.
struct EepromLiveOptions {
    int bytes = 8192;
    bool logPane = true;  // false: the window without its log pane (ProgramMode::logPane)
};
int RunEepromLive(platform::ui::Backend& backend, const EepromLiveOptions& options);

// The log pane's refresh in the engineering window on the Qt backend: per refresh (a few new
// lines, the newest 300 set into the pane) the refresh's own time and the paint of the pane.
struct LogPaneOptions {
    int rounds = 500;
    int linesPerRefresh = 8;  // a 250 ms refresh during a burn of chip 0x3301 brings about 8
};
int RunLogPane(platform::ui::Backend& backend, const LogPaneOptions& options);

// The command-line updater writing `controllers` virtual controllers at once on the real clock:
// the wall time to the last result and the CPU time per controller updated.
struct ParallelOptions {
    int controllers = 1;
};
int RunParallelUpdate(const ParallelOptions& options);

}  // namespace bench
