#include "platform/ui/routing.h"

namespace platform::ui {

bool CommandTable::Add(int id, Notification notification, Handler handler) {
    if (!handler)
        return false;
    return entries_.try_emplace({id, notification}, std::move(handler)).second;
}

bool CommandTable::Contains(int id, Notification notification) const {
    return entries_.contains({id, notification});
}

bool CommandTable::Dispatch(int id, Notification notification) const {
    const auto entry = entries_.find({id, notification});
    if (entry == entries_.end())
        return false;
    // A copy: the handler may add entries while it runs.
    const Handler handler = entry->second;
    handler();
    return true;
}

bool IdTable::Add(int id, Handler handler) {
    if (!handler)
        return false;
    return entries_.try_emplace(id, std::move(handler)).second;
}

bool IdTable::Contains(int id) const {
    return entries_.contains(id);
}

bool IdTable::Dispatch(int id) const {
    const auto entry = entries_.find(id);
    if (entry == entries_.end())
        return false;
    // A copy: the handler may add entries while it runs.
    const Handler handler = entry->second;
    handler();
    return true;
}

}  // namespace platform::ui
