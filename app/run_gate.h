// One timed run at a time. A run (the firmware update, an EEPROM run, the USB identity writing,
// the console's parameter reset) lives on its window timers; while one of them is set or in its
// step, every control that sends something to the controller is refused and held disabled on the
// screen, in both modes (a "FW Ver." pressed during an update would put its answer in the place
// of a sector's status). Commands that overwrite the controller's code flash or EEPROM ask first
// in the engineering mode.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app/program_mode.h"
#include "platform/ui/dialog.h"

class RunGate {
  public:
    RunGate(platform::ui::Dialog& dialog, const ProgramMode& mode);

    // A run is going on.
    bool RunActive() const;
    // Whether the command may go to its handler now; asks the confirmation of a command that
    // overwrites the controller's memory (engineering mode).
    bool Admits(int commandId);
    // After every command and timer step: locks the device commands while a run goes on
    // (engineering mode) and gives them back their state when it ends. After a timer step, its
    // timer counts only when the step set it again, so the run's last step unlocks.
    void Update(std::optional<int> endingStep = std::nullopt);

    // The timers of the runs, the commands that start a run, the commands that reach the
    // controller at all, and the commands that overwrite its memory with their confirmation.
    static std::span<const int> RunTimers();
    static std::span<const int> RunStarters();
    static std::span<const int> DeviceCommands();
    // The question asked before the command, as the window stands now (the console's command
    // depends on the list and the frame-byte boxes), or empty when it asks none.
    static std::u16string_view OverwriteQuestion(int commandId, const platform::ui::Dialog& dialog);

    // While a run writes the controller's EEPROM: what is being written and what a stop now
    // leaves behind; empty otherwise.
    std::u16string_view EepromStopQuestion() const;

  private:
    bool RunActive(std::optional<int> endingStep) const;

    platform::ui::Dialog& dialog_;
    const ProgramMode& mode_;
    bool locked_ = false;
};
