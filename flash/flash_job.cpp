#include "flash/flash_job.h"

#include <utility>

#include "protocol/chip_models.h"

namespace flash {
namespace {

constexpr std::size_t kSectorBytes = protocol::kSectorSize;

bool InBootLoader(protocol::CIcTovik& device) {
    return protocol::TreatAsBootMode(device.Chip()) || device.IsInBootMode();
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Waiting:
            return "Waiting";
        case Outcome::BootRequested:
            return "BootRequested";
        case Outcome::InBootLoader:
            return "InBootLoader";
        case Outcome::BootRequestRefused:
            return "BootRequestRefused";
        case Outcome::BootLoaderMissing:
            return "BootLoaderMissing";
        case Outcome::BootLoaderAnswered:
            return "BootLoaderAnswered";
        case Outcome::WriteStartRefused:
            return "WriteStartRefused";
        case Outcome::StartCommandRefused:
            return "StartCommandRefused";
        case Outcome::StatusAnswer:
            return "StatusAnswer";
        case Outcome::SectorsConfirmed:
            return "SectorsConfirmed";
        case Outcome::SectorSent:
            return "SectorSent";
        case Outcome::SectorFailed:
            return "SectorFailed";
        case Outcome::AllSectorsWritten:
            return "AllSectorsWritten";
        case Outcome::NotRestarted:
            return "NotRestarted";
        case Outcome::Finished:
            return "Finished";
    }
    return "Unknown";
}

FlashJob::FlashJob(protocol::CIcTovik& device, platform::Clock& clock, ImageDescription image,
                   Listener* listener)
    : device_(device), clock_(clock), image_(std::move(image)), listener_(listener) {}

StepResult FlashJob::Tell(Outcome outcome, int sector, Stage next, int confirmed) {
    if (listener_ != nullptr) {
        Event event;
        event.outcome = outcome;
        event.sector = sector;
        listener_->Happened(event);
    }
    return {outcome, sector, next, confirmed};
}

StepResult FlashJob::Start() {
    return image_.entersBootLoader ? StartFirmware() : StartFileImage();
}

StepResult FlashJob::Step(Stage stage) {
    switch (stage) {
        case Stage::BootWait:
            return BootWaitStep();
        case Stage::Sectors:
            return SectorStep();
        case Stage::Finish:
            return FinishStep();
        case Stage::Ended:
            break;
    }
    return {Outcome::Waiting, -1, Stage::Ended, -1};
}

StepResult FlashJob::StartFirmware() {
    if (InBootLoader(device_))
        return BeginSectors(Outcome::InBootLoader);
    if (!device_.SendBootRequest())
        return Tell(Outcome::BootRequestRefused, -1, Stage::Ended);
    retryCount_ = 0;
    return Tell(Outcome::BootRequested, -1, Stage::BootWait);
}

// A boot loader that the controller was powered up in takes sectors without any write start, and
// each sector still counts only when the device's status names it: so a refused write start is
// told, and the sectors follow all the same; a boot loader that does need the write start fails
// the first sector instead of being reported as written.
StepResult FlashJob::BootWaitStep() {
    if (InBootLoader(device_)) {
        retryCount_ = 0;
        if (!device_.SendWriteStart())
            return BeginSectors(Outcome::WriteStartRefused);
        clock_.Sleep(kWriteStartSettle);
        return BeginSectors(Outcome::BootLoaderAnswered);
    }
    if (retryCount_ >= kBootModeRetries) {
        retryCount_ = 0;
        return Tell(Outcome::BootLoaderMissing, -1, Stage::Ended);
    }
    ++retryCount_;
    return {Outcome::Waiting, -1, Stage::BootWait, -1};
}

// The outcome that led here is told first: a box shown for it comes before the checksum and the
// first sector step.
StepResult FlashJob::BeginSectors(Outcome outcome) {
    const StepResult told = Tell(outcome, -1, Stage::Sectors);
    retryCount_ = 0;
    sectorIndex_ = -1;
    if (image_.checksum)
        device_.ApplyImageChecksum(image_.image, false);
    return told;
}

StepResult FlashJob::StartFileImage() {
    if (image_.startCommand && !device_.SendControlCommand(*image_.startCommand))
        return Tell(Outcome::StartCommandRefused, -1, Stage::Ended);
    retryCount_ = 0;
    sectorIndex_ = 0;
    const auto bytes = std::span<const uint8_t>(image_.image);
    sectorTaken_ = bytes.size() >= kSectorBytes &&
                   device_.WriteSector(image_.sectorBase, bytes.first(kSectorBytes));
    if (sectorTaken_)
        return {Outcome::SectorSent, 0, Stage::Sectors, -1};
    const StepResult failed = Tell(Outcome::SectorFailed, 0, Stage::Ended);
    if (image_.abortCommand)
        device_.SendControlCommand(*image_.abortCommand);
    return failed;
}

// A sector counts as written only when the interface took its report and a status answer names
// it (echo 0x0A, its number and checksum); an answer that names something else confirms nothing,
// and the sector is sent again. Each sector has its own retries, for a report that must be sent
// again and for a status that must be read again; a sector never confirmed ends the run as a
// failed write does, so Finished always means that every sector was confirmed. A busy answer right
// after sector 0 (the device may still be settling after the erase) and any busy answer for an
// image of the boot loader's area count as confirmed.
FlashJob::StatusCheck FlashJob::CheckLastSector() {
    const protocol::SectorStatus read = device_.ReadSectorStatus();
    if (read.received && image_.tellsStatusAnswers && listener_ != nullptr) {
        Event event;
        event.outcome = Outcome::StatusAnswer;
        event.sector = sectorIndex_;
        event.answer = read.answer;
        listener_->Happened(event);
    }
    const bool busyWaits =
        read.status == protocol::kStatusBusy && image_.WaitsWhileBusy(sectorIndex_);
    if (read.confirmed && !busyWaits) {
        retryCount_ = 0;
        return StatusCheck::Passed;
    }
    if (retryCount_ < kSectorRetries) {
        ++retryCount_;
        // The answer of a command sent in between ("FW Ver." pressed during the run) took the
        // place of the sector's status: writing the sector again brings a status of its own.
        return read.namedAnother ? StatusCheck::Resend : StatusCheck::Retry;
    }
    return StatusCheck::Failed;
}

StepResult FlashJob::SectorStep() {
    if (sectorIndex_ >= 0) {
        if (!sectorTaken_)
            return SendSector(Outcome::Waiting, -1);  // a report the interface did not take
        switch (CheckLastSector()) {
            case StatusCheck::Retry:
                return {Outcome::Waiting, sectorIndex_, Stage::Sectors, -1};
            case StatusCheck::Resend:
                return SendSector(Outcome::Waiting, -1);
            case StatusCheck::Failed:
                return FailSector();
            case StatusCheck::Passed:
                break;
        }
    }
    const int confirmed = sectorIndex_ + 1;
    if (listener_ != nullptr) {
        Event event;
        event.outcome = Outcome::SectorsConfirmed;
        event.sector = confirmed;
        listener_->Happened(event);
    }
    if (sectorIndex_ >= SectorCount() - 1) {
        if (!device_.SendControlCommand(protocol::kWriteEnd))
            return Tell(Outcome::NotRestarted, sectorIndex_, Stage::Ended, confirmed);
        return {Outcome::AllSectorsWritten, sectorIndex_, Stage::Finish, confirmed};
    }
    ++sectorIndex_;
    retryCount_ = 0;
    return SendSector(Outcome::SectorSent, confirmed);
}

StepResult FlashJob::SendSector(Outcome sentOutcome, int confirmed) {
    const auto offset = static_cast<std::size_t>(sectorIndex_) * kSectorBytes;
    const auto bytes = std::span<const uint8_t>(image_.image);
    if (offset + kSectorBytes > bytes.size())
        return FailSector();
    protocol::SectorSend how = protocol::SectorSend::NotSent;
    sectorTaken_ = device_.WriteSector(image_.sectorBase + sectorIndex_,
                                       bytes.subspan(offset, kSectorBytes), &how);
    const bool retry = how == protocol::SectorSend::SetFailed && retryCount_ < kSectorRetries;
    if (!sectorTaken_ && !retry)
        return FailSector();  // not sendable, a worker still stuck in its transfer, no retry left
    if (!sectorTaken_) {
        ++retryCount_;
        return {Outcome::Waiting, sectorIndex_, Stage::Sectors, confirmed};
    }
    return {sentOutcome, sectorIndex_, Stage::Sectors, confirmed};
}

StepResult FlashJob::FailSector() {
    retryCount_ = 0;
    const StepResult failed = Tell(Outcome::SectorFailed, sectorIndex_, Stage::Ended);
    device_.SendControlCommand(protocol::kWriteEnd);
    return failed;
}

StepResult FlashJob::FinishStep() {
    if (!device_.SendControlCommand(protocol::kRestart))
        return Tell(Outcome::NotRestarted, -1, Stage::Ended);
    return Tell(Outcome::Finished, -1, Stage::Ended);
}

}  // namespace flash
