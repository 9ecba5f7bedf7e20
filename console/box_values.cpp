#include "console/box_values.h"

#include "app/parse_number.h"

namespace console {

uint8_t FrameByteFromText(std::u16string_view text) {
    const ParsedNumber number = ParseNumberText(text.substr(0, kFrameByteUnits));
    if (!number.ok)
        return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(number.value) & 0xFFu);
}

std::optional<int> SensorAddressFromText(std::u16string_view text) {
    const ParsedNumber number = ParseNumberText(text.substr(0, kSensorBoxUnits));
    // A negative number would reach the sensor as its low byte: another register than typed.
    if (!number.ok || number.value < 0 || number.value > kLastDirectSensorRegister)
        return std::nullopt;
    return number.value;
}

std::optional<int> NextSensorAddressFromText(std::u16string_view text) {
    const std::u16string_view box = text.substr(0, kSensorBoxUnits);
    if (box.empty())
        return 0;
    const ParsedNumber number = ParseNumberText(box);
    if (!number.ok)
        return std::nullopt;
    const int64_t next = static_cast<int64_t>(number.value) + 1;
    if (next < 0 || next >= kSensorRegisterCount)
        return std::nullopt;
    return static_cast<int>(next);
}

}  // namespace console
