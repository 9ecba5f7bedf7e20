// Readers of the console's edit boxes, on their texts alone: the frame-byte boxes and the sensor
// register address. Kept apart from the window so that the fuzz targets can call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

// Characters of a frame-byte box that the command console reads.
inline constexpr std::size_t kFrameByteUnits = 9;
// Characters of the sensor address and data boxes that are read.
inline constexpr std::size_t kSensorBoxUnits = 19;
// Registers 0 to 255 reach the sensor; "讀取" and "寫入" stop below the last one.
inline constexpr int kSensorRegisterCount = 256;
inline constexpr int kLastDirectSensorRegister = 254;

// The byte a frame-byte box stands for: the number in its first kFrameByteUnits characters cut to
// its low byte; 0 when the text is no number.
uint8_t FrameByteFromText(std::u16string_view text);
// The byte a frame-byte box sends, from the box's whole text: 0 when it holds no number, as
// before; nothing when it holds a number that one byte cannot carry (above 255, negative, two
// numbers, longer than the box reads), which cut to its low byte would send another byte than
// typed ("0x110" in byte 3 would be the boot request 0x10).
std::optional<uint8_t> FrameByteChecked(std::u16string_view text);

// The sensor readers take a box's whole text, of which the box reads kSensorBoxUnits characters,
// and refuse what would name another number than typed: a text longer than that, two numbers (or
// a number and a separator after it), and a number beyond the range, which is never wrapped.

// The register that "讀取" and "寫入" take from the address box: 0 to 254; nothing when the text
// is no number or names another register.
std::optional<int> SensorAddressFromText(std::u16string_view text);
// The register after the one in the address box for "讀取下一個" and "寫入下一個": 0 for an
// empty box, else the box's number (0 to 254) plus one; nothing when the text is no number or
// the next register is outside 0 to 255.
std::optional<int> NextSensorAddressFromText(std::u16string_view text);
// The byte that "寫入" and "寫入下一個" take from the data box: 0 to 255; nothing for any other
// text (a larger number is refused, never cut to its low byte).
std::optional<int> SensorValueFromText(std::u16string_view text);

}  // namespace console
