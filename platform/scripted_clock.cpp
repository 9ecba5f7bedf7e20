/*
 * Wraps an inner clock and runs scheduled actions, kept in a map ordered by time, whenever the
 * program sleeps, waits or calls RunDue; Now is the inner clock's time unchanged.
 */
#include "platform/scripted_clock.h"

#include <utility>

namespace platform {

ScriptedClock::ScriptedClock(std::shared_ptr<Clock> inner) : inner_(std::move(inner)) {}

void ScriptedClock::At(Millis when, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    actions_.emplace(when, std::move(action));
}

// Each action runs outside the lock, so an action may call At; the map is checked again after each
// one, so an action added for a time already passed runs in the same call.
void ScriptedClock::RunDue() {
    while (true) {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (actions_.empty() || actions_.begin()->first > inner_->Now())
                return;
            action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
        }
        action();
    }
}

Millis ScriptedClock::Now() const {
    return inner_->Now();
}

void ScriptedClock::Sleep(Millis duration) {
    const Millis end = inner_->Now() + duration;
    while (true) {
        RunDue();
        Millis until = end;
        {
            std::lock_guard lock(mutex_);
            // The sleep is cut at the earliest action before `end`: sleeping 1000 ms with an
            // action at 300 sleeps to 300, runs it, then sleeps the remaining 700.
            if (!actions_.empty() && actions_.begin()->first < until)
                until = actions_.begin()->first;
        }
        const Millis now = inner_->Now();
        if (until <= now) {
            if (now >= end)
                break;
            // An action whose time has already come loops back to RunDue without sleeping.
            continue;
        }
        inner_->Sleep(until - now);
        if (until == end)
            break;
    }
    RunDue();
}

bool ScriptedClock::WaitFor(Completion& completion, Millis timeout) {
    const bool done = inner_->WaitFor(completion, timeout);
    RunDue();
    return done;
}

}  // namespace platform
