// One timed run at a time. A run (the firmware update, an EEPROM run, the USB identity writing,
// the console's parameter reset) lives on its window timers; while one of them is set or in its
// step, every control that sends something to the controller is refused and held disabled on the
// screen, in both modes (a "FW Ver." pressed during an update would put its answer in the place
// of a sector's status). Commands that overwrite the controller's code flash or EEPROM ask first
// in the engineering mode.
//
// The gate keeps no list of its own: each command tells where it is registered whether it reaches
// the controller and what it asks first (platform::ui::CommandRules), and each timer whether it
// paces a run and what a stop leaves behind (platform::ui::TimerRules).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_support/program_mode.h"
#include "platform/ui/dialog.h"
#include "platform/ui/routing.h"

class RunGate {
  public:
    RunGate(platform::ui::Dialog& dialog, const ProgramMode& mode,
            const platform::ui::CommandTable& commands, const platform::ui::TimerTable& timers);

    // A run is going on.
    bool RunActive() const;
    // Whether the command may go to its handler now; asks the confirmation of a command that
    // overwrites the controller's memory (engineering mode).
    bool Admits(int commandId);
    // After every command and timer step: locks the device commands while a run goes on and
    // gives them back their state when it ends. After a timer step, its timer counts only when
    // the step set it again, so the run's last step unlocks.
    void Update(std::optional<int> endingStep = std::nullopt);

    // While a run writes the controller: what is being written and what a stop now leaves
    // behind; empty otherwise.
    std::u16string StopQuestion() const;

  private:
    bool RunActive(std::optional<int> endingStep) const;

    platform::ui::Dialog& dialog_;
    const ProgramMode& mode_;
    const platform::ui::CommandTable& commands_;
    const platform::ui::TimerTable& timers_;
    bool locked_ = false;
};
