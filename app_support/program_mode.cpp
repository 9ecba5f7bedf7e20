/*
 * Gathers what differs between the plain and the engineering mode: which box holds the memory
 * editor's byte, whether engineering functions are allowed for a chip, and the yes/no warnings
 * asked before an overwrite or a stop.
 */
#include "app_support/program_mode.h"

#include <string>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "protocol/chip_models.h"

namespace {

// The question after what a command will overwrite, in the window's language.
constexpr std::u16string_view kConfirmTail = u"\n\n要繼續嗎?";
// The question that ConfirmStop appends after what a stop leaves behind.
constexpr std::u16string_view kStopTail = u"\n\n仍要關閉視窗嗎?";

}  // namespace

// Appends the tail to the text and returns true only when the user answers Yes; defaultNo makes No
// the default button.
bool AskYesNo(platform::MessageBoxes& boxes, std::u16string_view what, std::u16string_view tail,
              bool defaultNo) {
    platform::BoxRequest request;
    request.text = std::u16string(what);
    request.text += tail;
    request.caption = std::u16string(kMessageCaption);
    request.icon = platform::BoxIcon::Warning;
    request.buttons = platform::BoxButtons::YesNo;
    request.defaultNo = defaultNo;
    return boxes.Show(request) == platform::BoxResult::Yes;
}

int MemoryEditorDataBox(const ProgramMode& mode) {
    return mode.engineering ? control_ids::kMemoryDataEdit : control_ids::kFirmwareVersionEdit;
}

bool EngineeringPermission(const ProgramMode& mode, uint16_t chipId) {
    return mode.engineering || protocol::EngineeringAllowed(chipId);
}

// In the plain mode nothing is asked and the overwrite goes ahead; in the engineering mode Yes is
// the default answer.
bool ConfirmOverwrite(const ProgramMode& mode, platform::MessageBoxes& boxes,
                      std::u16string_view what) {
    if (!mode.engineering)
        return true;
    return AskYesNo(boxes, what, kConfirmTail, /*defaultNo=*/false);
}

bool ConfirmWrite(const ProgramMode& mode, platform::MessageBoxes& boxes,
                  std::u16string_view what) {
    if (!mode.engineering)
        return true;
    return ConfirmOverwrite(mode, boxes, what);
}

// Asked in both modes, with No as the default answer.
bool ConfirmStop(platform::MessageBoxes& boxes, std::u16string_view what) {
    return AskYesNo(boxes, what, kStopTail, /*defaultNo=*/true);
}
