/*
 * Gives the console its device operations on top of a CIcTovik channel: a single raw receive, the
 * sensor SRAM version query, and sensor register reads and writes. Each query builds a Transaction
 * whose judge lambda returns Accept only when AcceptsDone holds and the answer carries the
 * expected marker bytes. Otherwise the judge returns Retry, and channel_.Transact does the
 * repeating. Every operation returns 1 or 0, and it writes its out-parameter only on success.
 */
#include "console/console_channel.h"

#include <algorithm>

#include "console/command_constants.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace console {
namespace {

using protocol::AcceptsDone;
using protocol::Answered;
using protocol::AnswerVerdict;
using protocol::CommandBytes;
using protocol::kCmdControl;
using protocol::kCmdSensorRegister;
using protocol::kCommandReportId;
using protocol::kSubCommandByte;
using protocol::Transaction;

using platform::LowByte;

}  // namespace

int ConsoleChannel::ReadAnswer(std::array<int, protocol::kCommandReportSize>& answer) {
    const Answered received = channel_.ReceiveAnswer();
    if (!received)
        return 0;
    std::copy(received->begin(), received->end(), answer.begin());
    return 1;
}

int ConsoleChannel::GetSensorSramVersion(std::u16string& version) {
    // A chip that does not take the version query gets 0 at once, and nothing is sent.
    if (!protocol::QueriesFirmwareVersion(channel_.Chip()))
        return 0;
    Transaction query;
    query.command = {kCommandReportId, kCmdControl, kSubVersion, kVersionSensorSram};
    query.placed = kSubCommandByte + 2;
    query.judge = [](const CommandBytes& answer) {
        // Both marker bytes are required, so an answer left over from another command is not read
        // as a version.
        const bool marked = answer[kSubCommandByte] == kSramAnswerMark1 &&
                            answer[kSubCommandByte + 1] == kSramAnswerMark2;
        return AcceptsDone(answer) && marked ? AnswerVerdict::Accept : AnswerVerdict::Retry;
    };
    const Answered answer = channel_.Transact(query);
    if (!answer)
        return 0;
    version = platform::HexDigits((*answer)[kSramVersionByte]);
    return 1;
}

int ConsoleChannel::ReadSensorRegister(int address, int& value) {
    Transaction query;
    query.command = {kCommandReportId, kCmdSensorRegister, kSensorRead, LowByte(address)};
    query.placed = kSensorRegisterByte + 1;
    // An answer for another register is no answer to this read.
    query.judge = [address](const CommandBytes& answer) {
        const bool named = answer[kSensorOperationByte] == kSensorAnswerEcho &&
                           answer[kSensorRegisterByte] == address;
        return AcceptsDone(answer) && named ? AnswerVerdict::Accept : AnswerVerdict::Retry;
    };
    const Answered answer = channel_.Transact(query);
    if (!answer)
        return 0;
    // The value is one answer byte, so it lies in 0 to 255.
    value = (*answer)[kSensorValueByte];
    return 1;
}

int ConsoleChannel::WriteSensorRegister(int address, int value) {
    // Read before the send, so byte 5 of the write repeats what the last answer held at that
    // position.
    const uint8_t kept = channel_.Answer()[kSensorValueByte + 1];
    return channel_.SendCommand(kCmdSensorRegister, kSensorWrite, LowByte(address), LowByte(value),
                                kept)
               ? 1
               : 0;
}

}  // namespace console
