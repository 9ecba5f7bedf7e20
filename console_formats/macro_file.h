// The ".Mac" macro file and the macro image it carries: the 9-byte header (0x46, 0x28, the
// version 0x01 or 0xA1, the body length little-endian, four reserved bytes) followed by one
// 2048-byte macro image, and the description of a macro image. Pure functions on bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace console {

inline constexpr std::size_t kMacroImageBytes = 2048;
inline constexpr std::size_t kMacroHeaderBytes = 9;
inline constexpr std::size_t kMacroFileBytes = kMacroHeaderBytes + kMacroImageBytes;  // 2057

using MacroImage = std::array<uint8_t, kMacroImageBytes>;

enum class MacroFileStatus {
    Ok,
    BadFormat,  // header short, wrong marker or version, or a body of another length than 2048
    BadLoad,    // the file ends before the body the header announces
};

struct MacroFile {
    MacroFileStatus status = MacroFileStatus::BadFormat;
    MacroImage image{};  // the body when status is Ok, else zeros
};

// Reads a ".Mac" file from its bytes (the file's start; bytes past the body are not looked at).
// Only a body of exactly 2048 bytes is a macro image: a longer one does not fit a slot, and a
// shorter one would leave the rest of the slot undefined, so both are BadFormat.
MacroFile ReadMacroFile(std::span<const uint8_t> bytes);

// The 2057 bytes of a ".Mac" file of the image: 46 28 01 00 08, four zero bytes, the image.
std::vector<uint8_t> MacroFileBytes(std::span<const uint8_t, kMacroImageBytes> image);

// The description of a macro image, one line each: "Macro Name: (5), ABCDE", "Macro Length: 120",
// "Method: (0) LOOP(R)", "Repeat Loop: 3", "Time Units: 10" (joined by "\n").
std::u16string MacroInfoText(std::span<const uint8_t, kMacroImageBytes> image);

}  // namespace console
