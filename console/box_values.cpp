/*
 * Turns the console's edit-box texts into frame bytes and sensor register numbers.
 * FrameByteFromText cuts the number to its low byte. The checked readers go through ParseBoxNumber
 * with a range and return nothing instead of wrapping.
 */
#include "console/box_values.h"

#include "app_support/parse_number.h"

namespace console {

uint8_t FrameByteFromText(std::u16string_view text) {
    // Only the first kFrameByteUnits characters are parsed; a value of 0x110 becomes 0x10.
    const ParsedNumber number = ParseNumberText(text.substr(0, kFrameByteUnits));
    if (!number.ok)
        return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(number.value) & 0xFFu);
}

namespace {

constexpr NumberRange kByteValues{0, 0xFF};

}  // namespace

std::optional<uint8_t> FrameByteChecked(std::u16string_view text) {
    const CheckedNumber number = ParseBoxNumber(text, kFrameByteUnits, kByteValues);
    // A text holding no number still sends 0, as FrameByteFromText does; only a bad number is
    // refused.
    if (number.fault == NumberFault::NoNumber)
        return 0;
    if (!number.ok())
        return std::nullopt;
    return static_cast<uint8_t>(number.value);
}

namespace {

// A negative number would reach the sensor as its low byte: another register than typed.
constexpr NumberRange kDirectRegisters{0, kLastDirectSensorRegister};
// The registers that have a next one.
constexpr NumberRange kRegistersBeforeTheLast{0, kSensorRegisterCount - 2};
constexpr NumberRange kRegisterValues{0, 0xFF};

std::optional<int> SensorBoxNumber(std::u16string_view text, NumberRange range) {
    const CheckedNumber number = ParseBoxNumber(text, kSensorBoxUnits, range);
    if (!number.ok())
        return std::nullopt;
    return static_cast<int>(number.value);
}

}  // namespace

std::optional<int> SensorAddressFromText(std::u16string_view text) {
    return SensorBoxNumber(text, kDirectRegisters);
}

std::optional<int> NextSensorAddressFromText(std::u16string_view text) {
    // An empty box names register 0 directly, without parsing.
    if (text.empty())
        return 0;
    const std::optional<int> address = SensorBoxNumber(text, kRegistersBeforeTheLast);
    if (!address)
        return std::nullopt;
    // The range stops at 254, so the register returned is at most 255.
    return *address + 1;
}

std::optional<int> SensorValueFromText(std::u16string_view text) {
    return SensorBoxNumber(text, kRegisterValues);
}

}  // namespace console
