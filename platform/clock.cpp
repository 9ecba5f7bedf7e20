/*
 * Implements the completion flags, the real and virtual clocks, and the process-wide clock slot.
 * Each WaitFor locks the completion's own mutex and waits on its condition variable directly. A
 * virtual wait blocks in real time until the job is done or parked, then charges the whole
 * time-out. A global mutex guards the slot, and a null install restores a real clock.
 */
#include "platform/clock.h"

#include <thread>

#include "platform/worker.h"

namespace platform {

void Completion::MarkDone() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

void Completion::MarkParked() {
    std::lock_guard lock(mutex_);
    parked_ = true;
    changed_.notify_all();
}

// No notify here, since waiters wake only for done or parked.
void Completion::MarkUnparked() {
    std::lock_guard lock(mutex_);
    parked_ = false;
}

bool Completion::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

Millis RealClock::Now() const {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void RealClock::Sleep(Millis duration) {
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

bool RealClock::WaitFor(Completion& completion, Millis timeout) {
    std::unique_lock lock(completion.mutex_);
    return completion.changed_.wait_for(lock, timeout, [&] { return completion.done_; });
}

Millis VirtualClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::Sleep(Millis duration) {
    Advance(duration);
}

bool VirtualClock::WaitFor(Completion& completion, Millis timeout) {
    {
        std::unique_lock lock(completion.mutex_);
        // No real-time limit: virtual time moves only once the job parks.
        completion.changed_.wait(lock, [&] { return completion.done_ || completion.parked_; });
        if (completion.done_)
            return true;
    }
    // For example, a 120 ms time-out moves now_ from 1000 to 1120.
    Advance(timeout);
    return false;
}

void VirtualClock::Advance(Millis duration) {
    std::lock_guard lock(mutex_);
    if (duration.count() > 0)
        now_ += duration;
}

void VirtualClock::AdvanceTo(Millis when) {
    std::lock_guard lock(mutex_);
    if (when > now_)
        now_ = when;
}

namespace {
std::mutex g_clockMutex;
std::shared_ptr<Clock>& ClockSlot() {
    static std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}
}  // namespace

std::shared_ptr<Clock> SharedCurrentClock() {
    std::lock_guard lock(g_clockMutex);
    return ClockSlot();
}

// The reference outlives the temporary pointer only while the slot still holds that clock.
Clock& CurrentClock() {
    return *SharedCurrentClock();
}

void InstallClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(g_clockMutex);
    ClockSlot() = clock ? std::move(clock) : std::make_shared<RealClock>();
}

}  // namespace platform
