// The device list and the selection step: waits for a supported controller, lists the device-table
// entries, tries the first two entries until one answers the firmware-version query, shows its
// identity and starts the firmware update.
//
// While no supported controller is attached the window sleeps until the bus says that something
// changed (its watch in the window's event loop) and refreshes at once when it does; where the
// bus cannot watch, or its watch ended, it looks every 20 ms instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/access_notice.h"
#include "app/firmware_update.h"
#include "app_support/program_state.h"
#include "updater/attached_controllers.h"

// The chip ids that this updater supports, in the order the supported-chip list shows them.
using updater::kSupportedChipIds;

class DeviceSelection {
  public:
    // The period of the poll where the bus cannot tell of changes.
    static constexpr platform::Millis kPollPeriod{20};
    // The descriptor watch id of the bus's watch in the window's loop.
    static constexpr int kDeviceWatch = 1;
    // The line on stderr when the watch ends and the window falls back on the poll.
    static constexpr const char* kWatchEndedLine =
        "ostrel: the device monitor stopped; looking for the controller every 20 ms\n";
    // The selection step tries this many device-table entries.
    static constexpr int kSelectionPasses = 2;

    DeviceSelection(MainWindowContext& context, FirmwareUpdate& update);
    ~DeviceSelection();

    // Registers the list's selection change, "FW Ver.", "ReScan", the supported-chip list, the
    // polling timer and the bus's watch.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers,
                  platform::ui::ReadableTable& readables);

    void RefreshDeviceList();
    // The bus's watch woke the window: refreshes when it told of a change, falls back on the poll
    // when it ended.
    void OnDevicesChanged();
    void OnDeviceSelected();
    void ShowDeviceInfo();
    void OnFirmwareVersion();
    void OnRescan();
    void ShowSupportedChips();
    // The controller in use answered the firmware-version query at its selection.
    bool ControllerAnswered() const { return answered_; }

    // The text of the supported-chip box.
    static std::u16string SupportedChipsText();

  private:
    // Rebuilds the table from the supported controllers; the number of entries.
    int RebuildTable();
    // Starts the bus's watch when none runs and the poll was not chosen for this run; true when
    // one was started now.
    bool StartWatch();
    // Waits for the next change: the watch in the window's loop, or the poll timer.
    void WaitForDevices();
    // A controller was found: nothing refreshes the list any more.
    void StopWaiting();
    void ResetControls();
    // One pass of the selection step; true when the entry answered and its update started.
    bool SelectEntry(int index);
    // The status line of the engineering window (the plain window has none): the controller of
    // the entry and how it answered, or that none is plugged in; after "ReScan" what it found.
    void ShowStatus(std::u16string text);
    std::u16string EntryStatus(int index, std::optional<int> version) const;
    // The controllers among the entries listed: entries of one port are one controller.
    int ListedControllers() const;
    void EnableEngineeringControls(bool allowed);
    // Engineering mode, once an entry answered: every function is offered instead of the update
    // that starts by itself.
    void OfferEngineeringFunctions(bool allowed);
    void SetDefaultEraseRange();

    MainWindowContext& context_;
    FirmwareUpdate& update_;
    AccessNotice access_;
    // The bus's watch while the window waits for a controller.
    std::unique_ptr<platform::DeviceWatch> watch_;
    // The bus could not watch, or its watch ended: the window polls for the rest of the run.
    bool pollOnly_ = false;
    // "ReScan" is running: the status line says what it found.
    bool rescanning_ = false;
    bool answered_ = false;
    int listed_ = 0;
};
