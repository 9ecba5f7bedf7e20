// Cold start: from the exec of the process to the first turn of the event loop after the main
// window is shown, offscreen, with the updater's own process bus (hidraw on this machine's /sys,
// installed in main as the updater installs it; the window starts its watch when it finds no
// controller). The process is meant to end right after, so that a script can run it many times.
//
// The marker is the first tick of the bench timer (10 ms, the shortest window timer), started
// when the window is built. The window is shown when the modal run begins, and no tick can come
// before the event loop turns; a tick that is already due when the loop first turns fires on that
// turn. Building and initialising the window take less than 10 ms, so the end of the
// initialisation is held until the tick is due (plus a margin for the timer's coarseness), and
// the hold is taken off the figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/bench_window.h"
#include "bench/measure.h"
#include "bench/scenarios.h"

namespace bench {
namespace {

constexpr platform::Millis kBenchPeriod{10};
// Qt's coarse timers may fire up to 5 % late.
constexpr int64_t kTimerMarginMicros = 1'000;
constexpr double kMicrosPerMilli = 1000.0;

double MillisSince(int64_t from, int64_t to) {
    return static_cast<double>(to - from) / kMicrosPerMilli;
}

}  // namespace

int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int RunColdStart(platform::ui::Backend& backend, const ColdStartOptions& options) {
    int64_t initialisedMicros = 0;
    int64_t shownMicros = 0;
    int64_t builtMicros = 0;
    int64_t holdMicros = 0;
    BenchWindow::Hooks hooks;
    hooks.initialised = [&](BenchWindow&) {
        initialisedMicros = WallMicros();
        const int64_t due =
            builtMicros + std::chrono::microseconds(kBenchPeriod).count() + kTimerMarginMicros;
        holdMicros = std::max<int64_t>(0, due - initialisedMicros);
        std::this_thread::sleep_for(std::chrono::microseconds(holdMicros));
    };
    hooks.benchTick = [&](BenchWindow& window) {
        if (shownMicros == 0)
            shownMicros = WallMicros();
        window.EndDialog(0);
    };
    int boxes = 0;
    {
        BenchWindow window(backend, hooks, kBenchPeriod);
        builtMicros = WallMicros();
        window.DoModal();
        boxes = window.BoxesAsked();
    }
    if (shownMicros == 0 || options.execMicros <= 0 || shownMicros < options.execMicros) {
        std::fprintf(stderr, "ostrel-bench: no start time or no shown window to measure\n");
        return 1;
    }
    ResultLine("cold_start")
        .Add("to_main_ms", MillisSince(options.execMicros, options.mainMicros))
        .Add("to_window_built_ms", MillisSince(options.execMicros, builtMicros))
        .Add("to_initialised_ms", MillisSince(options.execMicros, initialisedMicros))
        .Add("to_shown_ms", MillisSince(options.execMicros, shownMicros - holdMicros))
        .Add("hold_ms", MillisSince(0, holdMicros))
        .Add("boxes", static_cast<long>(boxes))
        .Print();
    return 0;
}

}  // namespace bench
