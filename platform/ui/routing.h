// Routing tables of a dialog: command (control id and notification) to handler, timer id to
// step, descriptor watch id to handler. The parts of a dialog register their entries; an id
// without an entry is not handled.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/dialog_host.h"

namespace platform::ui {

class Dialog;
using Handler = std::function<void()>;

// What a command does to the device the window works with, told where the command is
// registered, so that no command can forget to hold itself back during a run or to ask first.
struct CommandRules {
    // The command sends something to the device: while a run goes on it is refused and its
    // control held disabled.
    bool reachesDevice = false;
    // The question asked first (in the engineering mode) because the command overwrites the
    // device's memory, as the window stands now; empty when the command as chosen now asks none.
    // Null: the command never asks.
    std::function<std::u16string_view(const Dialog&)> overwriteQuestion;
};

// What a timer's steps are, told where the timer is registered.
struct TimerRules {
    // The timer paces a run: while it is set, the device commands are refused.
    bool run = false;
    // While the run writes the device: what a stop now leaves behind. Null or empty: a stop
    // leaves nothing half-written.
    std::function<std::u16string()> stopQuestion;
};

// A command that reaches the device, and one that also asks `question` first, always.
inline CommandRules ReachesDevice() {
    return CommandRules{.reachesDevice = true, .overwriteQuestion = nullptr};
}
inline CommandRules ReachesDeviceAsking(std::u16string_view question) {
    return CommandRules{.reachesDevice = true,
                        .overwriteQuestion = [question](const Dialog&) { return question; }};
}

class CommandTable {
  public:
    // False (and nothing changes) when the command already has a handler or none is given.
    bool Add(int id, Notification notification, Handler handler, CommandRules rules = {});
    bool Contains(int id, Notification notification) const;
    // Runs the handler; false when the command has no entry.
    bool Dispatch(int id, Notification notification) const;
    std::size_t Size() const { return entries_.size(); }

    // Whether a command of the control reaches the device.
    bool ReachesDevice(int id) const;
    // The controls with a command that reaches the device, in id order.
    std::vector<int> DeviceCommands() const;
    // The first question that a command of the control asks now; empty for none.
    std::u16string_view OverwriteQuestion(int id, const Dialog& dialog) const;

  private:
    struct Entry {
        Handler handler;
        CommandRules rules;
    };
    std::map<std::pair<int, Notification>, Entry> entries_;
};

class TimerTable {
  public:
    // False (and nothing changes) when the timer already has a step or none is given.
    bool Add(int id, Handler step, TimerRules rules = {});
    bool Contains(int id) const;
    // Runs the step; false when the timer has no entry.
    bool Dispatch(int id) const;
    std::size_t Size() const { return entries_.size(); }

    // The timers that pace a run, in id order.
    std::vector<int> RunTimers() const;
    // The stop question of the timer's run now; empty when it has none.
    std::u16string StopQuestion(int id) const;

  private:
    struct Entry {
        Handler step;
        TimerRules rules;
    };
    std::map<int, Entry> entries_;
};

// Descriptor watch id (Dialog::WatchDescriptor) to what runs when the descriptor is readable.
class ReadableTable {
  public:
    // False (and nothing changes) when the id already has a handler or none is given.
    bool Add(int id, Handler handler);
    bool Contains(int id) const;
    // Runs the handler; false when the id has no entry.
    bool Dispatch(int id) const;
    std::size_t Size() const { return entries_.size(); }

  private:
    std::map<int, Handler> entries_;
};

}  // namespace platform::ui
