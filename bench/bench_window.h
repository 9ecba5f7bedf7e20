// The program's real main window with a benchmark's hooks: a timer of its own (an id the program
// does not use) that the benchmark steps on, a note of every refresh of the device list while it
// waits (a device-poll tick, or a wake-up by the bus's watch), and message boxes that are counted
// instead of shown (a box would wait for a user who is not there).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/ostrel_dlg.h"

namespace bench {

class BenchWindow final : public COstrelDlg {
  public:
    // A timer id far above the program's own (4096 to 4105).
    static constexpr int kBenchTimer = 0x7100;

    struct Hooks {
        // Right after the program's own initialisation, before the window is first shown. The
        // bench timer runs from the window's construction.
        std::function<void(BenchWindow&)> initialised;
        // Every tick of kBenchTimer.
        std::function<void(BenchWindow&)> benchTick;
        // The device-poll timer keeps running, but its ticks are only counted: what the wake-ups
        // of the window cost without the program's handler.
        bool emptyPollTicks = false;
    };

    BenchWindow(platform::ui::Backend& backend, Hooks hooks, platform::Millis benchPeriod);

    // Ticks of the device-poll timer and wake-ups by the bus's watch so far; safe to read from
    // any thread.
    int PollTicks() const { return pollTicks_.load(); }
    int BusWakeups() const { return busWakeups_.load(); }
    // Steady-clock microseconds at the start of each poll tick or wake-up, and how long the
    // program's handler of each ran (window thread only).
    const std::vector<int64_t>& WakeTimes() const { return wakeTimes_; }
    const std::vector<int64_t>& HandlerMicros() const { return handlerMicros_; }
    // Boxes the program asked for (window thread only).
    int BoxesAsked() const { return boxesAsked_; }

    // Stops the device polling as if a device had been found, for a baseline of the idle window.
    void StopPolling();

    platform::BoxResult Show(const platform::BoxRequest& request) override;

  protected:
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void OnReadable(int id) override;

  private:
    Hooks hooks_;
    platform::Millis benchPeriod_;
    std::atomic<int> pollTicks_{0};
    std::atomic<int> busWakeups_{0};
    std::vector<int64_t> wakeTimes_;
    std::vector<int64_t> handlerMicros_;
    int boxesAsked_ = 0;
};

}  // namespace bench
