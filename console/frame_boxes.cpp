/*
 * Maps frame-byte positions 1 to 8 onto their dialog box ids and reads and writes those boxes as
 * hexadecimal text. Every accessor goes through FrameByteBox, so a position outside 1 to 8 gives
 * box 0, and the call then writes nothing or reads 0.
 */
#include "console/frame_boxes.h"

#include "app_support/control_ids.h"
#include "console/box_values.h"
#include "platform/text.h"

namespace console {
namespace {

namespace ids = control_ids;

// Index 0 holds byte 1, so FrameByteBox subtracts one from the position.
constexpr std::array<int, kFrameByteCount> kBoxes = {
    ids::kFrameByte1, ids::kFrameByte2, ids::kFrameByte3, ids::kFrameByte4,
    ids::kFrameByte5, ids::kFrameByte6, ids::kFrameByte7, ids::kFrameByte8,
};
constexpr int kRawFrameEntry = 0;  // "0x00" in the feature-out report list

}  // namespace

int FrameByteBox(int position) {
    if (position < 1 || position > kFrameByteCount)
        return 0;
    return kBoxes[static_cast<std::size_t>(position - 1)];
}

const std::array<int, kFrameByteCount>& FrameByteBoxes() {
    return kBoxes;
}

void WriteFrameByte(platform::ui::Dialog& dialog, int position, uint32_t value) {
    if (const int box = FrameByteBox(position))
        dialog.SetItemText(box, platform::HexText(value));
}

uint8_t ReadFrameByte(const platform::ui::Dialog& dialog, int position) {
    const int box = FrameByteBox(position);
    if (box == 0)
        return 0;
    return FrameByteFromText(dialog.GetItemText(box, kFrameByteUnits));
}

std::optional<uint8_t> ReadFrameByteChecked(const platform::ui::Dialog& dialog, int position) {
    const int box = FrameByteBox(position);
    // A position with no box gives 0, not nothing, so the caller sees it as a zero byte.
    if (box == 0)
        return 0;
    return FrameByteChecked(dialog.GetItemText(box));
}

// The raw entry builds its frame from the eight byte boxes, so they are all enabled and the report
// text box is disabled.
void SelectRawFrame(platform::ui::Dialog& dialog) {
    dialog.ComboSelect(ids::kFeatureOutIdList, kRawFrameEntry);
    for (int box : kBoxes) dialog.EnableItem(box);
    dialog.EnableItem(ids::kReportText, false);
}

}  // namespace console
