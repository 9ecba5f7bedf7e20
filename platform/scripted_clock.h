// A clock in front of another that runs actions at given times as the time passes: a controller
// plugged in after two seconds, a Ctrl-C in the middle of a write. For the tests and the demos;
// on a virtual clock the actions come exactly on time, on the real clock as soon as a sleep or a
// wait ends after their time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/clock.h"

namespace platform {

class ScriptedClock final : public Clock {
  public:
    explicit ScriptedClock(std::shared_ptr<Clock> inner);

    // Runs `action` once the time reaches `when` (the inner clock's time); actions of the same
    // time run in the order they were given. An action may give further actions.
    void At(Millis when, std::function<void()> action);
    // Runs the actions whose time has come.
    void RunDue();

    Millis Now() const override;
    // Sleeps up to each action's time in turn and runs it there, then sleeps the rest.
    void Sleep(Millis duration) override;
    bool WaitFor(Completion& completion, Millis timeout) override;

  private:
    std::shared_ptr<Clock> inner_;
    std::mutex mutex_;
    std::multimap<Millis, std::function<void()>> actions_;
};

}  // namespace platform
