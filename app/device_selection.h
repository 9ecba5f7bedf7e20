// The device list and the selection step: polls every 20 ms for a supported controller, lists the
// device-table entries, tries the first two entries until one answers the firmware-version query,
// shows its identity and starts the firmware update.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/access_notice.h"
#include "app/firmware_update.h"
#include "app_support/program_state.h"
#include "updater/attached_controllers.h"

// The chip ids that this updater supports, in the order the supported-chip list shows them.
using updater::kSupportedChipIds;

class DeviceSelection {
  public:
    static constexpr platform::Millis kPollPeriod{20};
    // The selection step tries this many device-table entries.
    static constexpr int kSelectionPasses = 2;

    DeviceSelection(MainWindowContext& context, FirmwareUpdate& update);

    // Registers the list's selection change, "FW Ver.", "ReScan", the supported-chip list and the
    // polling timer.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    void RefreshDeviceList();
    void OnDeviceSelected();
    void ShowDeviceInfo();
    void OnFirmwareVersion();
    void OnRescan();
    void ShowSupportedChips();

    // The text of the supported-chip box.
    static std::u16string SupportedChipsText();

  private:
    void ResetControls();
    // One pass of the selection step; true when the entry answered and its update started.
    bool SelectEntry(int index);
    void EnableEngineeringControls(bool allowed);
    // Engineering mode, once an entry answered: every function is offered instead of the update
    // that starts by itself.
    void OfferEngineeringFunctions(bool allowed);
    void SetDefaultEraseRange();

    MainWindowContext& context_;
    FirmwareUpdate& update_;
    AccessNotice access_;
};
