// The console's long reports and the macro slots: reads of long feature reports with their
// retries, and the macro image moved between a slot and the host as report 0x04.
#include <algorithm>

#include "protocol/ic_tovik.h"

namespace protocol {
namespace {

constexpr int kMacroReportLength = static_cast<int>(kLargeReportSize);
constexpr int kMinimumLongReportLength = 2;  // the status byte and the report id

bool AnswersReport(const uint8_t* buffer, int reportId) {
    return buffer[kLongAnswerStatusByte] == kStatusDone &&
           buffer[kLongAnswerIdByte] == static_cast<uint8_t>(reportId);
}

}  // namespace

int CIcTovik::GetLongReport(int reportId, uint8_t* buffer, int length) {
    if (buffer == nullptr || length < kMinimumLongReportLength)
        return 0;
    for (int attempt = 0; attempt < kLongReportAttempts; ++attempt) {
        std::fill(buffer, buffer + length, uint8_t{0});
        buffer[0] = static_cast<uint8_t>(reportId);
        if (!HasLargeReportInterface())
            return 0;
        // A worker that cannot start or does not end in time ends the read at once.
        if (!ReceiveLargeReport(buffer, length))
            return 0;
        if (AnswersReport(buffer, reportId))
            return 1;
        clock_->Sleep(kLongReportRetryPause);
    }
    return 0;
}

int CIcTovik::ReadMacro(unsigned slot, uint8_t* image) {
    if (slot > kHighestMacroSlot || image == nullptr)
        return 0;
    const auto slotByte = static_cast<uint8_t>(slot);
    if (!SendFrame(kCmdControl, kSubMacroSlot, slotByte, kMacroSlotForReading, 0, 0, 0, 0))
        return 0;
    clock_->Sleep(kMacroReadPause);
    LargeReport* report = EnsureLargeReportBuffer();
    if (report == nullptr)
        return 0;
    report->fill(0);
    if (!GetLongReport(kReportMacro, report->data(), kMacroReportLength))
        return 0;
    // GetLongReport has confirmed bytes 0 and 1 (B0 04); the slot must be the one asked for.
    if ((*report)[kMacroReportSlotByte] != slotByte)
        return 0;
    const auto begin = report->begin() + kMacroReportImageByte;
    std::copy(begin, begin + kMacroImageSize, image);
    return 1;
}

int CIcTovik::WriteMacro(unsigned slot, const uint8_t* image) {
    if (slot > kHighestMacroSlot || image == nullptr)
        return 0;
    const auto slotByte = static_cast<uint8_t>(slot);
    if (!SendFrame(kCmdControl, kSubMacroSlot, slotByte, kMacroSlotForWriting, 0, 0, 0, 0))
        return 0;
    clock_->Sleep(kMacroWritePause);
    LargeReport* report = EnsureLargeReportBuffer();
    if (report == nullptr)
        return 0;
    report->fill(0);
    std::copy(image, image + kMacroImageSize, report->begin() + kMacroReportImageByte);
    (*report)[0] = kReportMacro;
    (*report)[kMacroReportTagByte] = kMacroReportTag;
    (*report)[kMacroReportSlotByte] = slotByte;
    (*report)[kMacroReportChecksumByte] =
        NegatedByteSum(report->data() + kMacroReportImageByte, static_cast<int>(kMacroImageSize));
    if (!HasLargeReportInterface())
        return 0;
    // A report that the interface refused did not reach the slot.
    return SendLargeReportTaken(report->data(), kMacroReportLength) ? 1 : 0;
}

}  // namespace protocol
