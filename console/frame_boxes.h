// The eight frame-byte boxes of the console (1045, 1047, 1048, 1052 to 1056): bytes 1 to 8 of
// the 9-byte command report, each shown as "0x" and lower-case hexadecimal. The command console
// writes bytes 1 to 5 and reads 2 to 5; the raw frame send of the feature report console reads
// all eight.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/ui/dialog.h"

namespace console {

inline constexpr int kFrameByteCount = 8;

// The box of frame byte `position` (1 to 8); 0 for any other position.
int FrameByteBox(int position);
// The boxes of bytes 1 to 8, in order.
const std::array<int, kFrameByteCount>& FrameByteBoxes();

// Shows `value` in the box of byte `position` as "0x" and lower-case hexadecimal ("0xc4", "0x0").
void WriteFrameByte(platform::ui::Dialog& dialog, int position, uint32_t value);
// The byte the box of `position` stands for (its first 9 characters parsed, cut to the low
// byte); 0 when it holds no number or the position has no box.
uint8_t ReadFrameByte(const platform::ui::Dialog& dialog, int position);
// The byte the box of `position` sends (FrameByteChecked of its whole text): 0 when it holds no
// number or the position has no box; nothing when its number does not fit a byte.
std::optional<uint8_t> ReadFrameByteChecked(const platform::ui::Dialog& dialog, int position);

// The feature-out report list (1011) on report id 0x00: its first entry selected, the frame-byte
// boxes enabled and the report text box (1023) disabled, as for a raw frame.
void SelectRawFrame(platform::ui::Dialog& dialog);

}  // namespace console
