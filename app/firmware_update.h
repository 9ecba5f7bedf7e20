// The window's side of a flash run: "Start Update" and the hand-over of the other image updates,
// the three timers that pace the flash job (flash/flash_job.h) one step a second, and the boxes
// and progress positions that the job's outcomes become.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "app_support/program_state.h"
#include "flash/flash_job.h"
#include "flash/image_description.h"

// The boot loader's start command could not be sent.
inline constexpr std::u16string_view kCommandFailed = u"命令無法執行!";

class FirmwareUpdate : public flash::Listener {
  public:
    static constexpr platform::Millis kStepPeriod = flash::FlashJob::kStepPeriod;
    // The image buffer holds the largest image area of any chip (16 sectors), so that the sectors
    // of either area are read from it, and one byte more.
    static constexpr int kUpdateImageBytes = flash::kFirmwareBufferBytes;
    static constexpr uint8_t kImageFill = flash::kFirmwareFill;
    static constexpr std::size_t kSectorBytes = protocol::kSectorSize;

    // `firmware` is the image that the run writes (the carried one in the program).
    FirmwareUpdate(MainWindowContext& context, std::span<const uint8_t> firmware);

    // Registers the "Start Update" command and the three timer steps.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    // "Start Update": the update of the entry that the device list shows selected.
    void OnStartUpdate();
    // The update of device-table entry `entry` (the selection step gives the entry that answered):
    // its ids for the large-report search, its chip model, then BeginFlashUpdate.
    void Start(int entry);
    // The update of the carried firmware on the chip model and large-report ids in use; `verbose`
    // shows every information box and status answer (the debug update).
    void BeginFlashUpdate(bool verbose);
    // The hand-over of the other image updates (boot loader, SROM, RF test, RF SROM), which
    // prepared UpdateImage, UpdateImageSize and the progress range: the job sends the start
    // command and the first sector, and the sector step confirms every sector, ends the write and
    // restarts the device. A failure is told as the job's outcome.
    void StartImage(flash::ImageDescription image);
    void OnBootWaitTimer();
    void OnSectorTimer();
    void OnFinishTimer();

    // While the run is on its way (waiting for the boot loader, writing sectors, ending the
    // write): what is being written and what a stop now leaves behind. Empty otherwise.
    std::u16string StopQuestion() const;

    // The job's outcomes as the window shows them.
    void Happened(const flash::Event& event) override;

  private:
    void Run(flash::ImageDescription image);
    void Follow(const flash::StepResult& result);
    void Tick(int timerId, flash::Stage stage);
    void ShowStatusAnswer(const flash::Event& event);

    MainWindowContext& context_;
    std::span<const uint8_t> firmware_;
    std::optional<flash::FlashJob> job_;
    bool verbose_ = false;
};
