// Flash programming and boot control: the boot-mode query, the image checksum, sector writes and
// their status answers, and the control sub-commands.
#include <algorithm>

#include "protocol/guarded.h"
#include "protocol/ic_tovik.h"

namespace protocol {
namespace {

constexpr int kByteModulus = 256;

}  // namespace

// Returns the byte that brings the 8-bit sum of the data to zero. For data 0x10 0x20 the sum is
// 48, and (256 - 48) % 256 gives 0xD0, so 48 + 208 = 256 ≡ 0.
uint8_t CIcTovik::NegatedByteSum(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0)
        return 0;
    // Unsigned, so the sum wraps instead of overflowing; only the sum modulo 256 counts.
    unsigned sum = 0;
    for (int i = 0; i < length; ++i) sum += data[i];
    // The outer modulo maps a sum of 0 (or any multiple of 256) to 0 instead of 256, which would
    // not fit a byte.
    return static_cast<uint8_t>((kByteModulus - sum % kByteModulus) % kByteModulus);
}

// Only bytes 0 to 5 are written; the rest of CommandReport keeps what it held before.
void CIcTovik::PutControl(const ControlBytes& control) {
    CommandReport[kReportIdByte] = kCommandReportId;
    CommandReport[kCodeByte] = kCmdControl;
    std::copy(control.begin(), control.end(), CommandReport.begin() + kSubCommandByte);
}

bool CIcTovik::SendBootRequest() {
    PutControl(kBootRequest);
    return SendReport();
}

bool CIcTovik::SendWriteStart() {
    PutControl(kWriteStart);
    return SendReport();
}

bool CIcTovik::SendControlCommand(const ControlBytes& control) {
    // Unlike the boot request and write start, this goes through SendCommand's retries.
    return SendCommand(kCmdControl, control[0], control[1], control[2], control[3]);
}

bool CIcTovik::IsInBootMode() {
    if (BootModeWithoutQuery(Chip()))
        return true;
    // The large-report interface must be listed and open for reports before the query is sent, so
    // a device still appearing answers false.
    if (!FindLargeReportInterfaces(largeReports_.VendorId(), largeReports_.ProductId()))
        return false;
    if (!LargeReportOpensForReports())
        return false;
    constexpr uint8_t kQueryTail = 0x00;  // bytes 6 to 8 of the query
    if (!SendFrame(kCmdControl, kBootModeQuery[0], kBootModeQuery[1], kBootModeQuery[2],
                   kBootModeQuery[3], kQueryTail, kQueryTail, kQueryTail)) {
        return false;
    }
    clock_->Sleep(kBootQueryPause);
    // The answer bytes are prefilled and byte 0 reset to the command report id, because
    // ReceiveReport asks for the id held in byte 0.
    CommandReport.fill(kBootAnswerPrefill);
    CommandReport[kReportIdByte] = kCommandReportId;
    if (!ReceiveReport())
        return false;
    // Boot mode needs a done status, the echo byte, and the mark byte matching its copy.
    return CommandReport[kReportIdByte] == kCommandReportId &&
           CommandReport[kStatusByte] == kStatusDone &&
           CommandReport[kBootAnswerEchoByte] == kBootAnswerEcho &&
           CommandReport[kBootAnswerMarkByte] == CommandReport[kBootAnswerMarkCopyByte];
}

bool CIcTovik::ApplyImageChecksum(std::span<uint8_t> image, bool marker) const {
    const std::size_t area = static_cast<std::size_t>(ImageAreaSize(Chip()));
    if (image.empty() || image.size() < area)
        return false;
    // The last byte of every sector but the final one, plus the checksum byte, sums to zero.
    const std::size_t sectors = area / kSectorSize;
    unsigned sum = 0;
    // The loop stops before the final sector, which holds the checksum at area - 2. With three
    // sectors whose last bytes are 0x01 and 0x02, the sum is 3 and the checksum is 0xFD.
    for (std::size_t k = 0; k + 1 < sectors; ++k) sum += image[kSectorSize * k + kSectorSize - 1];
    image[area - 2] = static_cast<uint8_t>((kByteModulus - sum % kByteModulus) % kByteModulus);
    if (marker)
        image[area - 1] = kImageMarker;
    return true;
}

bool CIcTovik::WriteSector(int sectorNumber, std::span<const uint8_t> data, SectorSend* how) {
    SectorSend outcome = SectorSend::NotSent;
    // Data longer than a sector is accepted, but only its first kSectorSize bytes are sent.
    if (SectorWritable(Chip(), sectorNumber) && data.size() >= kSectorSize) {
        if (LargeReport* report = EnsureLargeReportBuffer()) {
            (*report)[kSectorReportIdByte] = kReportSector;
            (*report)[kSectorReportTagByte] = kSectorReportTag;
            (*report)[kSectorReportNumberByte] = static_cast<uint8_t>(sectorNumber);
            (*report)[kSectorReportChecksumByte] =
                NegatedByteSum(data.data(), static_cast<int>(kSectorSize));
            std::copy_n(data.begin(), kSectorSize, report->begin() + kSectorReportDataByte);
            (*report)[kSectorReportSpareByte] = kSectorReportSpareValue;
            // Without an interface in use, outcome stays NotSent even though the buffer was
            // filled.
            if (HasLargeReportInterface())
                outcome = SendSectorReport(*report);
        }
    }
    // `how` is written on every path, including the early refusals.
    if (how != nullptr)
        *how = outcome;
    return outcome == SectorSend::Taken;
}

// The worker's own set result decides: a report the interface did not take is not written,
// whatever the device answers afterwards.
SectorSend CIcTovik::SendSectorReport(const LargeReport& report) {
    using WorkerEnd = LargeReportPort::WorkerEnd;
    switch (
        largeReports_.RunSendWorker(OwnerPort(), report.data(), static_cast<int>(report.size()))) {
        case WorkerEnd::Transferred:
            return SectorSend::Taken;
        case WorkerEnd::TransferFailed:
            return SectorSend::SetFailed;
        case WorkerEnd::NotEnded:
            return SectorSend::TimedOut;
        case WorkerEnd::NotStarted:
            break;
    }
    return SectorSend::NotSent;
}

SectorStatus CIcTovik::ReadSectorStatus() {
    SectorStatus read;
    CommandReport[kReportIdByte] = kCommandReportId;
    if (!ReceiveReport())
        return read;
    read.received = true;
    // The raw answer is kept even when it is not a final status, so the caller can inspect it.
    read.answer = CommandReport;
    const uint8_t answerStatus = CommandReport[kStatusByte];
    if (CommandReport[kReportIdByte] != kCommandReportId)
        return read;
    // Only statuses from kStatusDone to kStatusFinal count as final; busy or unfilled answers fall
    // outside this range.
    if (answerStatus < kStatusDone || answerStatus > kStatusFinal)
        return read;
    read.final = true;
    read.status = answerStatus;
    read.confirmed = AnswerNamesLastSector();
    // A final status that fails to name the last sector report means that sector's own status is
    // lost.
    read.namedAnother = !read.confirmed;
    return read;
}

bool CIcTovik::ReadWriteStatus(uint8_t& status) {
    const SectorStatus read = ReadSectorStatus();
    // `status` changes only for a final answer, even one naming another report.
    if (read.final)
        status = read.status;
    return read.confirmed;
}

// Only an answer that names the sector report last sent confirms it: the echo of a command (the
// write start the device still holds, a version query in between) names something else.
bool CIcTovik::AnswerNamesLastSector() const {
    const LargeReport* sent = largeReports_.Buffer();
    // Nothing is confirmed before any large report, or when the buffer's sector id byte does not
    // hold kReportSector, as after a macro report.
    if (sent == nullptr || (*sent)[kSectorReportIdByte] != kReportSector)
        return false;
    return CommandReport[kStatusEchoByte] == kReportSector &&
           CommandReport[kStatusSectorByte] == (*sent)[kSectorReportNumberByte] &&
           CommandReport[kStatusChecksumByte] == (*sent)[kSectorReportChecksumByte];
}

}  // namespace protocol
