// The flash job: writes one image into one controller's flash, one step per call.
//
// A run goes through these stages, each step one step period (1 s) after the one before:
//   boot wait  the application was asked to run its boot loader; each step asks whether the boot
//              loader answers (11 times at most), then sends the write start;
//   sectors    each step checks the status of the sector sent last (it must name that sector) and
//              sends the next one; after the last confirmed sector, the write end;
//   finish     the restart into the new firmware.
// The job knows no window and no texts: every step returns what happened (an outcome, the sector
// it concerns, the sectors confirmed so far) and which stage comes next, and a listener, when
// given, hears each outcome at the moment it happens, before the job goes on (a box shown there
// comes before the transfer that follows). The caller waits the step period between two steps.
//
// The device is the protocol object's device path, the one the run started with; after the boot
// request the controller comes back as another USB device on the same port, and the job only
// ever uses the large-report interface of that same device instance (protocol/large_reports.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "flash/image_description.h"
#include "platform/clock.h"
#include "protocol/ic_tovik.h"

namespace flash {

enum class Stage { BootWait, Sectors, Finish, Ended };

enum class Outcome {
    Waiting,              // nothing new: the boot loader does not answer yet, a status is not yet
                          // final, or a report the interface did not take is sent again
    BootRequested,        // the application took the boot request; the boot wait begins
    InBootLoader,         // the device already runs its boot loader; the sectors begin
    BootRequestRefused,   // the boot request could not be sent
    BootLoaderMissing,    // the boot loader did not answer within the boot wait
    BootLoaderAnswered,   // the boot loader answered and took the write start
    WriteStartRefused,    // the write start could not be sent; the sectors follow all the same
    StartCommandRefused,  // the boot loader's start command could not be sent; nothing written
    StatusAnswer,         // a status answer as it came, before it is judged (when told)
    SectorsConfirmed,     // `sector` sectors are confirmed now (0 when the sectors begin)
    SectorSent,           // the sector `sector` was sent after the one before was confirmed
    SectorFailed,         // the sector `sector` was not taken or never confirmed; the run ended
    AllSectorsWritten,    // every sector confirmed and the write end taken; the restart follows
    NotRestarted,         // every sector confirmed, but the write end or the restart was refused
    Finished,             // the device was restarted into what was written
};

// The outcome's name in the code ("SectorFailed"), for logs and test output.
const char* OutcomeName(Outcome outcome);

struct Event {
    Outcome outcome = Outcome::Waiting;
    int sector = -1;  // the sector index the outcome names, -1 for none
    std::array<uint8_t, protocol::kCommandReportSize> answer{};  // the StatusAnswer's bytes
};

struct StepResult {
    Outcome outcome = Outcome::Waiting;  // the last that happened in the step
    int sector = -1;
    Stage next = Stage::Ended;  // the stage of the next step; Ended: the run is over
    int confirmed = -1;         // sectors confirmed so far when the step moved on; -1 otherwise
};

class Listener {
  public:
    virtual ~Listener() = default;
    virtual void Happened(const Event& event) = 0;
};

class FlashJob {
  public:
    // Every sector has this many retries: a report whose set failed is sent again, a status that
    // does not confirm the sector is read again.
    static constexpr int kSectorRetries = 10;
    // The boot-mode query is repeated this often after the first.
    static constexpr int kBootModeRetries = 10;
    static constexpr platform::Millis kStepPeriod{1000};
    static constexpr platform::Millis kWriteStartSettle{100};

    // `device` holds the device path, the chip model and the ids of the large-report interface of
    // the controller to write; `clock` gives the settle time after the write start.
    FlashJob(protocol::CIcTovik& device, platform::Clock& clock, ImageDescription image,
             Listener* listener = nullptr);

    // The first step, at once: the boot request or, for a device that runs its boot loader, the
    // start of the sectors; for an image without the boot wait, its start command and its first
    // sector.
    StepResult Start();
    // One step of `stage` (the stage that the step before named).
    StepResult Step(Stage stage);

    const ImageDescription& Image() const { return image_; }
    int SectorCount() const { return image_.SectorCount(); }
    // Index of the sector sent last; -1 before the first.
    int SectorIndex() const { return sectorIndex_; }

  private:
    enum class StatusCheck { Passed, Retry, Resend, Failed };

    StepResult StartFirmware();
    StepResult StartFileImage();
    StepResult BootWaitStep();
    StepResult SectorStep();
    StepResult FinishStep();
    StepResult BeginSectors(Outcome outcome);
    StatusCheck CheckLastSector();
    StepResult SendSector(Outcome sentOutcome, int confirmed);
    StepResult FailSector();
    StepResult Tell(Outcome outcome, int sector, Stage next, int confirmed = -1);

    protocol::CIcTovik& device_;
    platform::Clock& clock_;
    ImageDescription image_;
    Listener* listener_;
    int retryCount_ = 0;
    int sectorIndex_ = -1;
    // The interface took the report of the sector sent last; false: the next step sends it again.
    bool sectorTaken_ = false;
};

}  // namespace flash
