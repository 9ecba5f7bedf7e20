// Idle waiting: the real window on the real clock, no supported controller present, for a fixed
// time; the process's CPU time and the window's wake-ups (poll ticks or wake-ups by the bus's
// watch) over that time, and its memory at the end.
#include <cstdio>
#include <vector>

#include "bench/bench_window.h"
#include "bench/measure.h"
#include "bench/scenarios.h"

namespace bench {
namespace {

constexpr platform::Millis kBenchPeriod{250};
// The measurement starts at the first bench tick after this much time, once the window has
// been shown and has settled.
constexpr int64_t kSettleMicros = 1'000'000;
constexpr double kMicrosPerSecond = 1e6;
constexpr double kPercent = 100.0;

// A snapshot taken on a bench tick; each figure below is the difference between the end snapshot
// and the begin snapshot.
struct Mark {
    int64_t micros = 0;
    CpuTimes cpu;
    int pollTicks = 0;
    int busWakeups = 0;
};

// The checks run in this order, so a disabled poll reports "off" even when empty ticks were asked
// for.
const char* WaitingName(const IdleOptions& options) {
    if (!options.polling)
        return "off";
    if (options.emptyTicks)
        return "empty";
    return options.poll ? "poll" : "events";
}

Mark TakeMark(const BenchWindow& window) {
    return {SteadyMicros(), ProcessCpu(), window.PollTicks(), window.BusWakeups()};
}

}  // namespace

int RunIdlePolling(platform::ui::Backend& backend, const IdleOptions& options) {
    TestBusOptions busOptions;
    // The bus's watches are asked for only when the window is not polling.
    busOptions.watches = !options.poll;
    TestBus testBus = MakeTestBus(options.bus, options.others, busOptions);
    ProcessBus processBus(testBus.bus);

    const int64_t startMicros = SteadyMicros();
    const auto spanMicros = static_cast<int64_t>(options.seconds * kMicrosPerSecond);
    bool started = false;
    Mark begin, end;
    MemoryStatus memoryAtBegin, memory;

    BenchWindow::Hooks hooks;
    // Empty poll ticks only make sense while the poll timer runs.
    hooks.emptyPollTicks = options.polling && options.emptyTicks;
    hooks.initialised = [&](BenchWindow& window) {
        if (!options.polling)
            window.StopPolling();
    };
    // Both marks are taken only on bench ticks. The first tick at least 1 s after the start sets
    // the begin mark. The first tick at least `seconds` after that sets the end mark and closes
    // the window. For example, with 10 s and 250 ms ticks, the begin mark comes near 1.0 s and the
    // end mark near 11.0 s.
    hooks.benchTick = [&](BenchWindow& window) {
        const int64_t now = SteadyMicros();
        if (!started) {
            if (now - startMicros < kSettleMicros)
                return;
            begin = TakeMark(window);
            memoryAtBegin = ReadMemoryStatus();
            started = true;
            return;
        }
        if (now - begin.micros < spanMicros)
            return;
        end = TakeMark(window);
        memory = ReadMemoryStatus();
        window.EndDialog(0);
    };

    int boxes = 0;
    Summary handler;
    {
        BenchWindow window(backend, hooks, kBenchPeriod);
        window.DoModal();
        boxes = window.BoxesAsked();
        const auto& durations = window.HandlerMicros();
        // The handler durations are copied into doubles for Summarize.
        handler = Summarize(std::vector<double>(durations.begin(), durations.end()));
    }
    // end.micros stays 0 when the window closed before the end tick, so there is nothing to
    // report.
    if (end.micros == 0) {
        std::fprintf(stderr, "ostrel-bench: the idle run ended before its time\n");
        return 1;
    }

    const double seconds = static_cast<double>(end.micros - begin.micros) / kMicrosPerSecond;
    const double user = end.cpu.user - begin.cpu.user;
    const double system = end.cpu.system - begin.cpu.system;
    const int ticks = end.pollTicks - begin.pollTicks;
    const int wakeups = end.busWakeups - begin.busWakeups;
    // With no ticks the figure is 0 rather than a division by zero. For example, 0.05 s of CPU
    // over 500 ticks gives 100 µs per tick.
    const double perTickMicros =
        ticks > 0 ? (user + system) * kMicrosPerSecond / static_cast<double>(ticks) : 0.0;
    ResultLine("idle_polling")
        .Add("bus", BusName(options.bus))
        .Add("others", static_cast<long>(options.others))
        .Add("waiting", WaitingName(options))
        .Add("seconds", seconds)
        .Add("cpu_percent", (user + system) / seconds * kPercent)
        .Add("user_s", user, 3)
        .Add("sys_s", system, 3)
        .Add("poll_ticks", static_cast<long>(ticks))
        .Add("ticks_per_s", static_cast<double>(ticks) / seconds, 1)
        .Add("bus_wakeups", static_cast<long>(wakeups))
        .Add("cpu_per_tick_us", perTickMicros, 0)
        .Add("tick_handler_median_us", handler.median, 0)
        .Add("tick_handler_p90_us", handler.p90, 0)
        .Add("vmrss_begin_kb", memoryAtBegin.rssKb)
        .Add("vmrss_kb", memory.rssKb)
        .Add("vmhwm_kb", memory.hwmKb)
        .Add("boxes", static_cast<long>(boxes))
        .Print();
    // The exit status depends only on whether any box was shown, not on the measured figures.
    return boxes == 0 ? 0 : 1;
}

}  // namespace bench
