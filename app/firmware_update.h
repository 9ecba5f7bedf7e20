// The firmware update: writes the firmware that the program carries into the selected
// controller's flash. One step per timer tick, one second apart: wait for the boot loader, write
// one sector per tick after checking the status of the one before, end the write, restart the
// device and report "Finished!".
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "app/program_state.h"
#include "protocol/chip_models.h"
#include "protocol/protocol_constants.h"

class FirmwareUpdate {
  public:
    // Every written sector has this many retries, one second apart: a sector report whose set
    // failed is sent again, a status that does not confirm the sector is read again.
    static constexpr int kSectorRetries = 10;
    // The boot-mode query is repeated this often after the first, one second apart.
    static constexpr int kBootModeRetries = 10;
    static constexpr platform::Millis kStepPeriod{1000};
    static constexpr platform::Millis kWriteStartSettle{100};
    // The image buffer holds the largest image area of any chip (16 sectors), so that the sectors
    // of either area are read from it, and one byte more: the buffers of the flash runs are all
    // one byte longer than the area they hold (the boot-loader update's 0x2000 + 1).
    static constexpr int kUpdateImageBytes = protocol::kLargeImageArea + 1;
    static constexpr uint8_t kImageFill = 0x3C;
    static constexpr std::size_t kSectorBytes = protocol::kSectorSize;
    // The boot-loader (DFU) update writes an area of this size, four sectors; its sector step
    // never waits for a busy status.
    static constexpr int kBootLoaderImageArea = 0x2000;

    // `firmware` is the image that the run writes (the carried one in the program).
    FirmwareUpdate(MainWindowContext& context, std::span<const uint8_t> firmware);

    // Registers the "Start Update" command and the three timer steps.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    // "Start Update": the update of the entry that the device list shows selected.
    void OnStartUpdate();
    // The update of device-table entry `entry` (the selection step gives the entry that answered):
    // its ids for the large-report search, its chip model, then BeginFlashUpdate.
    void Start(int entry);
    void BeginFlashUpdate();
    void RequestBootMode();
    void StartFlashWrite();
    void BeginSectorWrites();
    void OnBootWaitTimer();
    void OnSectorTimer();
    void OnFinishTimer();
    // The hand-over of the other image updates (boot loader, SROM, RF test, RF SROM), which
    // prepare UpdateImage and UpdateImageSize themselves: sends the image's sector 0 as sector
    // number `sectorBase` and leaves the rest to the sector step (timer 4102), which confirms every
    // sector, ends the write and restarts the device. False, with nothing sent and no message, when
    // the image holds no whole sector 0 or the sector report could not be sent; the caller tells
    // the failure and undoes its own preparation.
    bool WriteFirstSector(int sectorBase);

    // While the run is on its way (waiting for the boot loader, writing sectors, ending the
    // write): what is being written and what a stop now leaves behind. Empty otherwise.
    std::u16string StopQuestion() const;

    // Run state, as the stepped runs share it.
    int RetryCount = 0;
    int SectorIndex = -1;
    int SectorBase = 0;
    bool VerboseUpdate = false;
    // The interface took the report of sector SectorIndex; false: the next step sends it again.
    bool SectorTaken = false;

  private:
    int SectorCount() const;
    // Retry: the step must come again, the status of the sector written last is not confirmed yet.
    enum class StatusCheck { Passed, Retry, Resend, Failed };
    StatusCheck CheckLastSector();
    // Sends sector SectorIndex and starts the next step, or ends the run when it cannot be sent.
    void SendSector();
    void FailSector(int index);
    bool SendWriteEnd();
    // The firmware is in flash, but the write end or the restart was refused.
    void ReportNotRestarted();

    MainWindowContext& context_;
    std::span<const uint8_t> firmware_;
};
