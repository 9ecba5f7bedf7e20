// The identity of the other makers' devices that share the bus with the controller.
#pragma once

#include <cstdint>

namespace bench::other_device {

inline constexpr uint16_t kVendor = 0x046D;
inline constexpr uint16_t kFirstProduct = 0xC000;  // plus the device's index
inline constexpr uint16_t kVersion = 0x0110;       // no supported chip id
inline constexpr const char* kMouseName = "USB Optical Mouse";
inline constexpr const char* kKeyboardName = "USB Keyboard";
inline constexpr const char* kMaker = "Other Maker";

// Even devices are mice, odd ones keyboards.
inline constexpr bool IsMouse(int index) {
    return index % 2 == 0;
}

}  // namespace bench::other_device
