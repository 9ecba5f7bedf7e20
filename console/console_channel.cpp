// The console's operations of the protocol object: the raw answer, the sensor SRAM code version
// and the sensor register commands.
#include <algorithm>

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

int CIcTovik::GetSensorSramVersion(std::u16string& version) {
    if (!QueriesFirmwareVersion(Chip()))
        return 0;
    Transaction query;
    query.command = {kCommandReportId, kCmdControl, console::kSubVersion,
                     console::kVersionSensorSram};
    query.placed = kSubCommandByte + 2;
    query.judge = [](const CommandBytes& answer) {
        const bool marked = answer[kSubCommandByte] == console::kSramAnswerMark1 &&
                            answer[kSubCommandByte + 1] == console::kSramAnswerMark2;
        return AcceptsDone(answer) && marked ? AnswerVerdict::Accept : AnswerVerdict::Retry;
    };
    const Answered answer = Transact(query);
    if (!answer)
        return 0;
    version = platform::HexText((*answer)[console::kSramVersionByte]).substr(kHexPrefixLength);
    return 1;
}

int CIcTovik::ReadSensorRegister(int address, int& value) {
    Transaction query;
    query.command = {kCommandReportId, kCmdSensorRegister, console::kSensorRead, LowByte(address)};
    query.placed = console::kSensorRegisterByte + 1;
    // An answer for another register is no answer to this read.
    query.judge = [address](const CommandBytes& answer) {
        const bool named = answer[console::kSensorOperationByte] == console::kSensorAnswerEcho &&
                           answer[console::kSensorRegisterByte] == address;
        return AcceptsDone(answer) && named ? AnswerVerdict::Accept : AnswerVerdict::Retry;
    };
    const Answered answer = Transact(query);
    if (!answer)
        return 0;
    value = (*answer)[console::kSensorValueByte];
    return 1;
}

int CIcTovik::WriteSensorRegister(int address, int value) {
    return SendCommand(kCmdSensorRegister, console::kSensorWrite, LowByte(address), LowByte(value),
                       CommandReport[console::kSensorValueByte + 1])
               ? 1
               : 0;
}

}  // namespace protocol
