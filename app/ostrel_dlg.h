// The main window: built from dialog template 102, it routes the commands of its controls and
// the ticks of its timers to the parts of the program that registered for them.
//
// The parts (device list, firmware update, EEPROM runs, file tools, console) are objects owned
// by this window; each registers its command and timer entries and its start-up step here and
// reaches the controls through the Dialog operations.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/routing.h"

class COstrelDlg : public platform::ui::Dialog {
  public:
    explicit COstrelDlg(platform::ui::Backend& backend);
    ~COstrelDlg() override;

    platform::ui::CommandTable& Commands() { return commands_; }
    platform::ui::TimerTable& Timers() { return timers_; }
    // Steps that OnInitDialog runs after setting the icon, in the order they were added (the
    // console's command list first, then the device list refresh).
    void AddInitStep(std::function<void()> step);

  protected:
    bool OnInitDialog() override;
    // A command without an entry goes to the framework, which ends the run for Cancel (the
    // "Exit" button, Esc and the close box) and ignores everything else.
    void OnCommand(int id, platform::ui::Notification notification) override;
    // A timer without an entry is ignored.
    void OnTimer(int id) override;

  private:
    platform::ui::CommandTable commands_;
    platform::ui::TimerTable timers_;
    std::vector<std::function<void()>> initSteps_;
};
