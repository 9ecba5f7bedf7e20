// The firmware image that the updater carries and writes into the controller's flash: an ARM
// Cortex-M application, vector table first, compiled into the program from
// firmware/embedded_firmware.bin (or from the image named by OSTREL_FIRMWARE_IMAGE at configure
// time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace firmware {

// Size of the image that ships with the program.
inline constexpr std::size_t kDefaultEmbeddedFirmwareSize = 23940;

// Largest image the build accepts: the flash image area of the supported chips is 0x6000 bytes,
// and its last two bytes carry the image checksum and the marker byte.
inline constexpr std::size_t kMaxEmbeddedFirmwareSize = 0x5FFE;

// Flash address the image is linked at, and the SRAM its stack pointer must lie in.
inline constexpr uint32_t kImageFlashBase = 0x00000000;
inline constexpr uint32_t kSramBase = 0x20000000;
inline constexpr uint32_t kSramSize = 0x4000;

// The carried image, never empty, at most kMaxEmbeddedFirmwareSize bytes; valid for the program's
// life.
std::span<const uint8_t> EmbeddedFirmware();

// True when the program carries the shipped image, false when it was built with another one.
bool IsDefaultEmbeddedFirmware();

}  // namespace firmware
