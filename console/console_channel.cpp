// The console's operations of the protocol object: the raw answer, the sensor SRAM code version
// and the sensor register commands.
#include <algorithm>
#include <functional>

#include "console/command_constants.h"
#include "platform/text.h"
#include "protocol/ic_tovik.h"

namespace protocol {
namespace {

constexpr uint8_t kLowByteMask = 0xFF;
constexpr std::size_t kHexPrefixLength = 2;  // "0x"

uint8_t LowByte(int value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(value) & kLowByteMask);
}

}  // namespace

int CIcTovik::ReadAnswer(std::array<int, kCommandReportSize>& answer) {
    if (!ReceiveReport())
        return 0;
    std::copy(CommandReport.begin(), CommandReport.end(), answer.begin());
    return 1;
}

bool CIcTovik::QueryWithRetries(const std::function<void()>& put,
                                const std::function<bool()>& accept) {
    for (int attempt = 0; attempt < kCommandTries; ++attempt) {
        put();
        const bool sent = SendReport();
        Pace();
        if (sent) {
            CommandReport.fill(0);
            const bool received = ReceiveReport();
            Pace();
            if (received && CommandReport[kReportIdByte] == kCommandReportId &&
                CommandReport[kStatusByte] == kStatusDone && accept())
                return true;
        }
        clock_->Sleep(kRetryPause);
    }
    return false;
}

int CIcTovik::GetSensorSramVersion(std::u16string& version) {
    if (!QueriesFirmwareVersion(Chip()))
        return 0;
    const auto put = [this] {
        CommandReport[kReportIdByte] = kCommandReportId;
        CommandReport[kCodeByte] = kCmdControl;
        CommandReport[kSubCommandByte] = console::kSubVersion;
        CommandReport[kSubCommandByte + 1] = console::kVersionSensorSram;
    };
    const auto accept = [this] {
        return CommandReport[kSubCommandByte] == console::kSramAnswerMark1 &&
               CommandReport[kSubCommandByte + 1] == console::kSramAnswerMark2;
    };
    if (!QueryWithRetries(put, accept))
        return 0;
    version = platform::HexText(CommandReport[console::kSramVersionByte]).substr(kHexPrefixLength);
    return 1;
}

int CIcTovik::ReadSensorRegister(int address, int& value) {
    const auto put = [this, address] {
        CommandReport[kReportIdByte] = kCommandReportId;
        CommandReport[kCodeByte] = kCmdSensorRegister;
        CommandReport[console::kSensorOperationByte] = console::kSensorRead;
        CommandReport[console::kSensorRegisterByte] = LowByte(address);
    };
    // An answer for another register is no answer to this read.
    const auto accept = [this, address] {
        return CommandReport[console::kSensorOperationByte] == console::kSensorAnswerEcho &&
               CommandReport[console::kSensorRegisterByte] == address;
    };
    if (!QueryWithRetries(put, accept))
        return 0;
    value = CommandReport[console::kSensorValueByte];
    return 1;
}

int CIcTovik::WriteSensorRegister(int address, int value) {
    return SendCommand(kCmdSensorRegister, console::kSensorWrite, LowByte(address), LowByte(value),
                       CommandReport[console::kSensorValueByte + 1])
               ? 1
               : 0;
}

}  // namespace protocol
