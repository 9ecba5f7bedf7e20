// A worker still inside a transfer when the program ends. main returns while the worker is held;
// the worker is let go only after every static object of the program has been destroyed (a
// function in .fini_array runs after the destructors of static objects), and it must still end
// cleanly and count itself out. Run also in the AddressSanitizer and ThreadSanitizer builds.
//
// Exit status: 0 when the worker ended; 2 when the job was not still running as main returned;
// 3 when the worker was not counted out; a hang is caught by the test's time-out.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/worker.h"

namespace {

constexpr int kWorkerStillCounted = 3;
constexpr int kJobNotRunning = 2;
constexpr auto kPoll = std::chrono::milliseconds(1);
constexpr platform::Millis kTransferTimeout{10000};

// Plain atomics: nothing to destroy, so they are still there when the hook runs.
std::atomic<bool> g_release{false};
std::atomic<bool> g_mainReturned{false};

// The transfer that does not end on its own: parked, so that the virtual clock lets the caller's
// wait time out at once, until the hook lets it go.
void HeldTransfer() {
    platform::ParkCurrentWorker();
    while (!g_release.load()) std::this_thread::sleep_for(kPoll);
    platform::UnparkCurrentWorker();
}

__attribute__((destructor)) void AfterStaticObjects() {
    if (!g_mainReturned.load())
        return;
    g_release.store(true);
    platform::WaitForWorkers();
    if (platform::LiveWorkers() != 0)
        _exit(kWorkerStillCounted);
    // A worker started this late finds the same state.
    platform::VirtualClock clock;
    if (!platform::RunWorker(
            clock, [] {}, kTransferTimeout) ||
        platform::LiveWorkers() != 0)
        _exit(kWorkerStillCounted);
}

}  // namespace

int main() {
    auto clock = std::make_shared<platform::VirtualClock>();
    if (platform::RunWorker(*clock, HeldTransfer, kTransferTimeout))
        return kJobNotRunning;
    if (platform::LiveWorkers() != 1)
        return kJobNotRunning;
    g_mainReturned.store(true);
    return 0;
}
