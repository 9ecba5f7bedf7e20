/*
 * Decides from the dialog's run timers whether a timed run is going on. While one is, it refuses
 * the commands that reach the controller and locks them on the screen. Commands that overwrite
 * memory go through ConfirmOverwrite. Update has to follow every command and timer step to keep
 * the lock in step.
 */
#include "app/run_gate.h"

#include <algorithm>
#include <vector>

RunGate::RunGate(platform::ui::Dialog& dialog, const ProgramMode& mode,
                 const platform::ui::CommandTable& commands, const platform::ui::TimerTable& timers)
    : dialog_(dialog), mode_(mode), commands_(commands), timers_(timers) {}

std::u16string RunGate::StopQuestion() const {
    for (int id : timers_.RunTimers()) {
        if (!dialog_.IsTimerActive(id))
            continue;
        std::u16string question = timers_.StopQuestion(id);
        if (!question.empty())
            return question;
    }
    return {};
}

bool RunGate::RunActive() const {
    return RunActive(std::nullopt);
}

bool RunGate::RunActive(std::optional<int> endingStep) const {
    const std::vector<int> runs = timers_.RunTimers();
    return std::any_of(runs.begin(), runs.end(), [&](int id) {
        // A comparison with an empty optional is false, so without an ending step every run timer
        // counts by IsTimerActive; only the ending step's own timer is judged by IsTimerSet.
        return id == endingStep ? dialog_.IsTimerSet(id) : dialog_.IsTimerActive(id);
    });
}

bool RunGate::Admits(int commandId) {
    if (RunActive() && commands_.ReachesDevice(commandId))
        return false;
    const std::u16string_view question = commands_.OverwriteQuestion(commandId, dialog_);
    if (question.empty())
        return true;
    return ConfirmOverwrite(mode_, dialog_, question);
}

void RunGate::Update(std::optional<int> endingStep) {
    const bool active = RunActive(endingStep);
    // locked_ holds the last state, so the dialog is locked or unlocked only on a change.
    if (active == locked_)
        return;
    locked_ = active;
    if (active)
        dialog_.LockItems(commands_.DeviceCommands());
    else
        dialog_.UnlockItems();
}
