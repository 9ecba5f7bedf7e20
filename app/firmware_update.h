// The firmware update: writes the firmware that the program carries into the selected
// controller's flash. One step per timer tick, one second apart: wait for the boot loader, write
// one sector per tick after checking the status of the one before, end the write, restart the
// device and report "Finished!".
#pragma once

#include <span>

#include "app/program_state.h"

class FirmwareUpdate {
  public:
    // Every status check after a written sector is repeated at most this often, one second apart.
    static constexpr int kStatusRetries = 10;
    // The boot-mode query is repeated this often after the first, one second apart.
    static constexpr int kBootModeRetries = 10;
    static constexpr platform::Millis kStepPeriod{1000};
    static constexpr platform::Millis kWriteStartSettle{100};
    static constexpr int kUpdateImageBytes = 32769;
    static constexpr uint8_t kImageFill = 0x3C;
    static constexpr int kSectorBytes = 2048;
    static constexpr int kSmallImageArea = 0x2000;  // such an image does not wait for busy

    // `firmware` is the image that the run writes (the carried one in the program).
    FirmwareUpdate(MainWindowContext& context, std::span<const uint8_t> firmware);

    // Registers the "Start Update" command and the three timer steps.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    void OnStartUpdate();
    void BeginFlashUpdate();
    void RequestBootMode();
    void StartFlashWrite();
    void BeginSectorWrites();
    void OnBootWaitTimer();
    void OnSectorTimer();
    void OnFinishTimer();

    // Run state, as the stepped runs share it.
    int RetryCount = 0;
    int SectorIndex = -1;
    int SectorBase = 0;
    bool VerboseUpdate = false;

  private:
    int SectorCount() const;
    // False when the step must come again: the status of the sector written last is not final yet.
    enum class StatusCheck { Passed, Retry, Failed };
    StatusCheck CheckLastSector();
    void FailSector(int index);
    void SendWriteEnd();

    MainWindowContext& context_;
    std::span<const uint8_t> firmware_;
};
