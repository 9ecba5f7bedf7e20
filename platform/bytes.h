// The bytes of a number as the wire carries them.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr unsigned kBitsPerByte = 8;
inline constexpr uint64_t kLowByteMask = 0xFF;

// The low 8 bits of a value (of a negative one, those of its two's complement).
constexpr uint8_t LowByte(int64_t value) {
    return static_cast<uint8_t>(static_cast<uint64_t>(value) & kLowByteMask);
}

// The high byte of a 16-bit value.
constexpr uint8_t HighByte(uint16_t value) {
    return static_cast<uint8_t>(value >> kBitsPerByte);
}

}  // namespace platform
