// Routing tables of a dialog: command (control id and notification) to handler, timer id to
// step, descriptor watch id to handler. The parts of a dialog register their entries; an id
// without an entry is not handled.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "platform/ui/dialog_host.h"

namespace platform::ui {

using Handler = std::function<void()>;

class CommandTable {
  public:
    // False (and nothing changes) when the command already has a handler or none is given.
    bool Add(int id, Notification notification, Handler handler);
    bool Contains(int id, Notification notification) const;
    // Runs the handler; false when the command has no entry.
    bool Dispatch(int id, Notification notification) const;
    std::size_t Size() const { return entries_.size(); }

  private:
    std::map<std::pair<int, Notification>, Handler> entries_;
};

// One handler per id.
class IdTable {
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

// Timer id to the step of each tick.
class TimerTable : public IdTable {};

// Descriptor watch id (Dialog::WatchDescriptor) to what runs when the descriptor is readable.
class ReadableTable : public IdTable {};

}  // namespace platform::ui
