// The 9-byte command channel: single transfers, the retried command, the firmware-version
// queries and the device path.
#include <algorithm>

#include "platform/text.h"
#include "protocol/guarded.h"
#include "protocol/ic_tovik.h"

namespace protocol {

// An empty path fails before any open. A missing bus_ gives a null device and takes the same path
// as a failed open.
std::unique_ptr<platform::HidDevice> CIcTovik::OpenDevicePath() {
    std::u16string_view path = DevicePathText();
    if (path.empty()) {
        LastError = kErrorNoDevicePath;
        return nullptr;
    }
    std::unique_ptr<platform::HidDevice> device;
    if (bus_) {
        device = detail::Guarded(
            [&] { return bus_->Open(std::u16string(path), platform::OpenMode::Write); });
    }
    if (!device) {
        LastError = kErrorOpenFailed;
        // The device may have left the bus: whatever it holds when it is back is unknown.
        ForgetEepromCache();
    }
    return device;
}

// Opens the device anew for each report. A failed set pauses here, so a failed attempt of
// SendCommand pauses twice, while a failed open pauses only there.
bool CIcTovik::SendReport() {
    std::unique_ptr<platform::HidDevice> device = OpenDevicePath();
    if (!device)
        return false;
    const bool sent = detail::Guarded(
        [&] { return device->SetFeature(CommandReport.data(), CommandReport.size()); });
    if (!sent) {
        LastError = kErrorSetFeatureFailed;
        clock_->Sleep(kRetryPause);
    }
    return sent;  // the device closes with its handle
}

bool CIcTovik::ReceiveReport() {
    std::unique_ptr<platform::HidDevice> device = OpenDevicePath();
    if (!device)
        return false;
    // The answer lands in a copy first, so a failed get leaves the report as it was.
    std::array<uint8_t, kCommandReportSize> answer = CommandReport;
    const bool received =
        detail::Guarded([&] { return device->GetFeature(answer.data(), answer.size()); });
    if (!received) {
        LastError = kErrorGetFeatureFailed;
        clock_->Sleep(kRetryPause);
        return false;
    }
    CommandReport = answer;
    return true;
}

Answered CIcTovik::ReceiveAnswer() {
    // Sets the report id before reading; the other bytes go out as they stand.
    CommandReport[kReportIdByte] = kCommandReportId;
    if (!ReceiveReport())
        return std::nullopt;
    return CommandReport;
}

// Only the id byte and the five argument bytes are rewritten, so bytes after them keep the values
// of earlier commands.
bool CIcTovik::SendCommand(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
    for (int attempt = 0; attempt < kCommandTries; ++attempt) {
        const std::array<uint8_t, 5> arguments{b1, b2, b3, b4, b5};
        CommandReport[kReportIdByte] = kCommandReportId;
        std::copy(arguments.begin(), arguments.end(), CommandReport.begin() + kCodeByte);
        if (SendReport())
            return true;
        clock_->Sleep(kRetryPause);
    }
    return false;
}

bool CIcTovik::SendFrame(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
                         uint8_t b7, uint8_t b8) {
    // Replaces the whole report and tries it once, without the retries of SendCommand.
    CommandReport = {kCommandReportId, b1, b2, b3, b4, b5, b6, b7, b8};
    return SendReport();
}

void CIcTovik::Pace() {
    if (Pacing)
        clock_->Sleep(kPacingPause);
}

// Accept returns the answer, Refuse ends all attempts, Retry goes on to the next attempt, and
// NotYet keeps reading. Without a judge, every read is NotYet, so the call ends with nullopt.
Answered CIcTovik::Transact(const Transaction& transaction) {
    for (int attempt = 0; attempt < transaction.attempts; ++attempt) {
        if (transaction.clearTail)
            CommandReport.fill(0);
        // Clamped so that a placed count larger than the report cannot copy past it.
        const std::size_t placed = std::min(transaction.placed, CommandReport.size());
        std::copy_n(transaction.command.begin(), placed, CommandReport.begin());
        const bool sent = SendReport();
        Pace();
        for (int read = 0; sent && read < transaction.readsPerAttempt; ++read) {
            CommandReport.fill(transaction.answerFill);
            CommandReport[kReportIdByte] = kCommandReportId;
            const bool received = ReceiveReport();
            if (transaction.pacedReads)
                Pace();
            const AnswerVerdict verdict = received && transaction.judge
                                              ? transaction.judge(CommandReport)
                                              : AnswerVerdict::NotYet;
            if (verdict == AnswerVerdict::Accept)
                return CommandReport;
            if (verdict == AnswerVerdict::Refuse)
                return std::nullopt;
            if (verdict == AnswerVerdict::Retry)
                break;
            if (transaction.readPause.count() > 0)
                clock_->Sleep(transaction.readPause);
            // A failed read still pauses, then gives up the attempt instead of reading again.
            if (!received)
                break;
        }
        if (transaction.attemptPause.count() > 0)
            clock_->Sleep(transaction.attemptPause);
    }
    return std::nullopt;
}

// The version query: C4 08 00, answered 00 B0 with the version in byte 4.
bool CIcTovik::RunVersionQuery(uint8_t& version) {
    Transaction query;
    query.command = {kCommandReportId, kCmdControl, kSubFirmwareVersion, kFirmwareVersionArgument};
    query.placed = kSubCommandByte + 2;
    query.judge = [](const CommandBytes& answer) {
        return AcceptsDone(answer) ? AnswerVerdict::Accept : AnswerVerdict::Retry;
    };
    const Answered answer = Transact(query);
    if (!answer)
        return false;
    version = (*answer)[kVersionAnswerByte];
    return true;
}

// On failure, flag and version keep their values. An answer above kHighestFirmwareVersion counts
// as no answer.
bool CIcTovik::ReadFirmwareVersion(int& flag, int& version) {
    if (!QueriesFirmwareVersion(Chip()))
        return false;
    uint8_t answer = 0;
    if (!RunVersionQuery(answer))
        return false;
    if (answer > kHighestFirmwareVersion)
        return false;
    flag = 1;
    version = answer;
    return true;
}

// Skips the chip check of ReadFirmwareVersion; a failure returns 0, the same as an answer of
// version 0.
int CIcTovik::QueryFirmwareVersion() {
    uint8_t answer = 0;
    if (!RunVersionQuery(answer))
        return 0;
    return answer;
}

// A null, empty or too long path leaves the stored path cleared and sets the error.
bool CIcTovik::SelectDevicePath(const char16_t* path) {
    if (path != nullptr && path[0] != 0 && SetDevicePath(path))
        return true;
    LastError = kErrorNoPathGiven;
    ClearDevicePath();
    return false;
}

bool CIcTovik::SetDevicePath(std::u16string_view path) {
    ClearDevicePath();
    // The path must be strictly shorter than the array, so at least one zero stays after it for
    // DevicePathText to stop at.
    if (path.size() >= DevicePath.size())
        return false;
    std::copy(path.begin(), path.end(), DevicePath.begin());
    return true;
}

void CIcTovik::ClearDevicePath() {
    DevicePath.fill(0);
}

std::u16string_view CIcTovik::DevicePathText() const {
    return {DevicePath.data(), platform::BoundedLength(DevicePath.data(), DevicePath.size())};
}

}  // namespace protocol
