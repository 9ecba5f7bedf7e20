// The main window: built from dialog template 102, it routes the commands of its controls and
// the ticks of its timers to the parts of the program that registered for them.
//
// The parts (device list, firmware update, EEPROM runs, file tools, console) are objects owned
// by this window; each registers its command and timer entries and its start-up step here and
// reaches the controls through the Dialog operations.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/device_selection.h"
#include "app/engineering_log.h"
#include "app/file_tools.h"
#include "app/firmware_update.h"
#include "app/image_updates.h"
#include "app/run_gate.h"
#include "app_support/program_mode.h"
#include "app_support/program_state.h"
#include "console/command_console.h"
#include "console/feature_reports.h"
#include "console/macro_transfer.h"
#include "console/sensor_registers.h"
#include "eeprom_tools/eeprom_runs.h"
#include "eeprom_tools/memory_editor.h"
#include "eeprom_tools/usb_identity.h"
#include "ostrel/hid_client.h"
#include "platform/ui/dialog.h"
#include "platform/ui/routing.h"
#include "protocol/ic_tovik.h"

class COstrelDlg : public platform::ui::Dialog {
  public:
    // The plain updater, or with mode.engineering the engineering window (every control shown,
    // no update that starts by itself).
    explicit COstrelDlg(platform::ui::Backend& backend, ProgramMode mode = {});
    ~COstrelDlg() override;

    // The parts of the window and what they share.
    CHidClient& DeviceTable() { return deviceTable_; }
    protocol::CIcTovik& Tovik() { return tovik_; }
    eeprom::EepromBytes& Eeprom() { return eepromBytes_; }
    ProgramState& Program() { return program_; }
    int SelectedDevice() const { return selectedDevice_; }
    const ProgramMode& Mode() const { return mode_; }
    RunGate& Runs() { return runs_; }
    DeviceSelection& Selection() { return selection_; }
    FirmwareUpdate& Update() { return update_; }
    FileTools& Tools() { return fileTools_; }
    ImageUpdates& OtherUpdates() { return imageUpdates_; }
    eeprom::EepromRuns& EepromRuns() { return eepromRuns_; }
    eeprom::UsbIdentityWriter& UsbIdentity() { return usbIdentity_; }
    console::FeatureReports& FeatureReports() { return featureReports_; }
    console::MacroTransfer& Macros() { return macroTransfer_; }
    console::CommandConsole& CommandConsole() { return commandConsole_; }
    // The engineering window's log pane; none in the plain window.
    EngineeringLog* Log() { return log_.get(); }

    platform::ui::CommandTable& Commands() { return commands_; }
    platform::ui::TimerTable& Timers() { return timers_; }
    platform::ui::ReadableTable& Readables() { return readables_; }
    // Steps that OnInitDialog runs after setting the icon, in the order they were added (the
    // console's command list first, then the device list refresh).
    void AddInitStep(std::function<void()> step);

    // Every box of the window goes through here: the engineering window's log notes it.
    platform::BoxResult Show(const platform::BoxRequest& request) override;

  protected:
    bool OnInitDialog() override;
    // A command without an entry goes to the framework, which ends the run for Cancel (the
    // "Exit" button, Esc and the close box) and ignores everything else.
    void OnCommand(int id, platform::ui::Notification notification) override;
    // A timer without an entry is ignored.
    void OnTimer(int id) override;
    // A watched descriptor (the bus's watch) has something to read.
    void OnReadable(int id) override;
    // "Exit", Esc and the close box: while a run writes the controller, asks first.
    void OnCancel() override;

  private:
    // After every command, timer step and watch: the log pane refreshes when lines wait, and the
    // engineering window's disabled buttons say why.
    void AfterEvent();
    void UpdateToolTips();
    // The frame-byte boxes say in their tooltips which byte of the command report they are.
    void NameFrameBoxes();
    // Why the push button is disabled now; empty when it is enabled.
    std::u16string_view DisabledReason(int id) const;
    // The device table's message hook: a plain box with the library's text and caption.
    static void ShowTableMessage(void* context, const char16_t* text, const char16_t* caption);

    platform::ui::CommandTable commands_;
    platform::ui::TimerTable timers_;
    platform::ui::ReadableTable readables_;
    std::vector<std::function<void()>> initSteps_;

    // Destroyed in reverse order: the parts first, then the protocol object, then the table.
    const ProgramMode mode_;
    // What the protocol object's transfers note for the log pane (engineering window only).
    std::shared_ptr<platform::BusLog> busLog_;
    RunGate runs_;
    CHidClient deviceTable_;
    protocol::CIcTovik tovik_;
    eeprom::EepromBytes eepromBytes_{tovik_};
    ProgramState program_;
    int selectedDevice_ = 0;
    MainWindowContext context_;
    FirmwareUpdate update_;
    DeviceSelection selection_;
    FileTools fileTools_;
    ImageUpdates imageUpdates_;
    eeprom::EepromRuns eepromRuns_;
    eeprom::MemoryEditor memoryEditor_;
    eeprom::UsbIdentityWriter usbIdentity_;
    // The command console before the feature report console, which reads its numbers.
    console::CommandConsole commandConsole_;
    console::FeatureReports featureReports_;
    console::MacroTransfer macroTransfer_;
    console::SensorRegisters sensorRegisters_;
    std::unique_ptr<EngineeringLog> log_;
};
