// The console's operations on the controller's command channel: the raw answer, the sensor SRAM
// code version and the sensor register commands. They reach the device through the channel's
// public transfers and its one retried transaction.
#pragma once

#include <array>
#include <string>

#include "protocol/ic_tovik.h"

namespace console {

class ConsoleChannel {
  public:
    explicit ConsoleChannel(protocol::CIcTovik& channel) : channel_(channel) {}

    // One receive, without retry: on success `answer` receives the 9 bytes of the answer and the
    // result is 1; on failure `answer` is left as it was and the result is 0.
    int ReadAnswer(std::array<int, protocol::kCommandReportSize>& answer);
    // The sensor SRAM code version (chips from 0x2201 up), up to 10 attempts of 00 C4 08 01
    // answered 00 B0 5A A5 version: 1 with the version as lower-case hexadecimal digits ("7",
    // "1f"), 0 with `version` left as it was.
    int GetSensorSramVersion(std::u16string& version);
    // Up to 10 attempts of 00 C5 01 address, each answered 00 B0 C2 address value: 1 with the
    // value (0 to 255), 0 with `value` left as it was.
    int ReadSensorRegister(int address, int& value);
    // 00 C5 00 address value (low bytes) with the tries of SendCommand; byte 5 keeps what the
    // report held. No answer is read.
    int WriteSensorRegister(int address, int value);

  private:
    protocol::CIcTovik& channel_;
};

}  // namespace console
