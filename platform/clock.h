// One clock for every wait of the program: sleeps, the timed waits for worker threads and the
// window timers. The real clock is the steady clock; the virtual clock lets tests advance time
// without spending it, so that "ten tries 120 ms apart" or "one step per second" cost nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

using Millis = std::chrono::milliseconds;

// The end of a job that another thread waits for. Shared between the waiter and the job, so
// that a job that outlives its waiter never touches the waiter's memory.
class Completion {
  public:
    void MarkDone();
    // The job has stopped at a point it will not leave on its own (a transfer hung on a
    // simulated device). A virtual clock then lets the waiter's time-out pass at once.
    void MarkParked();
    void MarkUnparked();
    bool Done() const;

  private:
    friend class RealClock;
    friend class VirtualClock;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool parked_ = false;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual Millis Now() const = 0;
    virtual void Sleep(Millis duration) = 0;
    // Waits until the completion is done or the time-out has passed; true when done.
    virtual bool WaitFor(Completion& completion, Millis timeout) = 0;
};

class RealClock final : public Clock {
  public:
    Millis Now() const override;
    void Sleep(Millis duration) override;
    bool WaitFor(Completion& completion, Millis timeout) override;
};

// Time moves only when someone sleeps or advances it. Safe to use from several threads.
class VirtualClock final : public Clock {
  public:
    Millis Now() const override;
    void Sleep(Millis duration) override;
    // Waits (in real time) until the job is done or parked; a parked job costs the whole
    // time-out in virtual time.
    bool WaitFor(Completion& completion, Millis timeout) override;
    void Advance(Millis duration);
    void AdvanceTo(Millis when);  // never moves backwards

  private:
    mutable std::mutex mutex_;
    Millis now_{0};
};

// The process-wide clock that the protocol and the windows use; the real clock unless a test
// or the demo installs another one before building its objects.
Clock& CurrentClock();
void InstallClock(std::shared_ptr<Clock> clock);
std::shared_ptr<Clock> SharedCurrentClock();

}  // namespace platform
