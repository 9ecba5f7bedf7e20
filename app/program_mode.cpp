/*
 * Holds the two checks that engineering mode loosens. EngineeringPermission grants the engineering
 * functions in engineering mode, or for any chip that protocol::EngineeringAllowed accepts.
 * ConfirmOverwrite asks before an overwrite only in engineering mode.
 */
#include "app/program_mode.h"

#include <string>

#include "app/messages.h"
#include "protocol/chip_models.h"

namespace {

constexpr std::u16string_view kConfirmTail = u"\n\nGo on?";

}  // namespace

bool EngineeringPermission(const ProgramMode& mode, uint16_t chipId) {
    return mode.engineering || protocol::EngineeringAllowed(chipId);
}

bool ConfirmOverwrite(const ProgramMode& mode, platform::MessageBoxes& boxes,
                      std::u16string_view what) {
    // The plain window never asks: it goes on as if the user had answered Yes.
    if (!mode.engineering)
        return true;
    platform::BoxRequest request;
    request.text = std::u16string(what);
    request.text += kConfirmTail;
    request.caption = std::u16string(kMessageCaption);
    request.icon = platform::BoxIcon::Warning;
    request.buttons = platform::BoxButtons::YesNo;
    // Only Yes goes on; No or any other result of the box stops the overwrite.
    return boxes.Show(request) == platform::BoxResult::Yes;
}
