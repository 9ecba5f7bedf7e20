/*
 * Maps ids to handlers in three tables: commands, keyed by id and notification and carrying rules;
 * timers, keyed by id and carrying rules; and readable handlers, keyed by id. In each table, Add
 * refuses an empty handler and a key already present, keeping the first entry. Dispatch calls a
 * local copy of the handler and returns whether the key was found. The remaining queries read the
 * rules of the entries.
 */
#include "platform/ui/routing.h"

namespace platform::ui {

// False for an empty handler, and for a duplicate key, whose new handler and rules are dropped.
bool CommandTable::Add(int id, Notification notification, Handler handler, CommandRules rules) {
    if (!handler)
        return false;
    return entries_.try_emplace({id, notification}, Entry{std::move(handler), std::move(rules)})
        .second;
}

bool CommandTable::Contains(int id, Notification notification) const {
    return entries_.contains({id, notification});
}

bool CommandTable::Dispatch(int id, Notification notification) const {
    const auto entry = entries_.find({id, notification});
    if (entry == entries_.end())
        return false;
    // A copy: the handler may add entries while it runs.
    const Handler handler = entry->second.handler;
    handler();
    return true;
}

// True when any notification of the id reaches the device.
bool CommandTable::ReachesDevice(int id) const {
    for (const auto& [key, entry] : entries_) {
        if (key.first == id && entry.rules.reachesDevice)
            return true;
    }
    return false;
}

std::vector<int> CommandTable::DeviceCommands() const {
    std::vector<int> ids;
    for (const auto& [key, entry] : entries_) {
        // Compares only with the last id added, so it drops repeats only where entries of one id
        // come next to each other in the iteration order of entries_.
        const bool listed = !ids.empty() && ids.back() == key.first;
        if (entry.rules.reachesDevice && !listed)
            ids.push_back(key.first);
    }
    return ids;
}

// The first non-empty question among the id's entries, in iteration order. An empty view when
// there is none.
std::u16string_view CommandTable::OverwriteQuestion(int id, const Dialog& dialog) const {
    for (const auto& [key, entry] : entries_) {
        if (key.first != id || !entry.rules.overwriteQuestion)
            continue;
        const std::u16string_view question = entry.rules.overwriteQuestion(dialog);
        if (!question.empty())
            return question;
    }
    return {};
}

bool TimerTable::Add(int id, Handler step, TimerRules rules) {
    if (!step)
        return false;
    return entries_.try_emplace(id, Entry{std::move(step), std::move(rules)}).second;
}

bool TimerTable::Contains(int id) const {
    return entries_.contains(id);
}

bool TimerTable::Dispatch(int id) const {
    const auto entry = entries_.find(id);
    if (entry == entries_.end())
        return false;
    // Copied for the same reason as in CommandTable::Dispatch, so the step stays valid if the
    // table changes while it runs.
    const Handler step = entry->second.step;
    step();
    return true;
}

// The ids of timers whose run rule is set, in the iteration order of entries_.
std::vector<int> TimerTable::RunTimers() const {
    std::vector<int> ids;
    for (const auto& [id, entry] : entries_) {
        if (entry.rules.run)
            ids.push_back(id);
    }
    return ids;
}

// Empty for an unknown id and for a timer with no stopQuestion rule.
std::u16string TimerTable::StopQuestion(int id) const {
    const auto entry = entries_.find(id);
    if (entry == entries_.end() || !entry->second.rules.stopQuestion)
        return {};
    return entry->second.rules.stopQuestion();
}

bool ReadableTable::Add(int id, Handler handler) {
    if (!handler)
        return false;
    return entries_.try_emplace(id, std::move(handler)).second;
}

bool ReadableTable::Contains(int id) const {
    return entries_.contains(id);
}

bool ReadableTable::Dispatch(int id) const {
    const auto entry = entries_.find(id);
    if (entry == entries_.end())
        return false;
    // A copy: the handler may add entries while it runs.
    const Handler handler = entry->second;
    handler();
    return true;
}

}  // namespace platform::ui
