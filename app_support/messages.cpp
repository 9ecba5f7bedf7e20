/*
 * Builds the program's standard message boxes as BoxRequest values and shows them through the
 * MessageBoxes the caller passes, returning its result.
 */
#include "app_support/messages.h"

#include <string>

#include "platform/ui/control_state.h"

namespace {

// Shared by ShowError, ShowInformation and ShowPlainMessage: an OK-only box owned by the main
// window, in which only the text, caption and icon differ.
platform::BoxResult ShowOkBox(platform::MessageBoxes& boxes, std::u16string text,
                              std::u16string_view caption, platform::BoxIcon icon) {
    platform::BoxRequest request;
    request.text = std::move(text);
    request.caption = std::u16string(caption);
    request.icon = icon;
    request.buttons = platform::BoxButtons::Ok;
    request.ownedByMainWindow = true;
    return boxes.Show(request);
}

}  // namespace

platform::BoxResult ShowError(platform::MessageBoxes& boxes, std::u16string_view text,
                              std::optional<std::u16string_view> second) {
    std::u16string joined(text);
    if (second)
        joined += *second;
    // The cut is made after the second text is appended, so kShowErrorMaxLength limits the joined
    // text, and a long first text can push the second one out entirely.
    joined = std::u16string(platform::ui::CutText(joined, kShowErrorMaxLength));
    return ShowOkBox(boxes, std::move(joined), kMessageCaption, platform::BoxIcon::Error);
}

// Built here rather than through ShowOkBox because it scrolls, offers Save and is never cut;
// ownedByMainWindow keeps its default.
platform::BoxResult ShowReport(platform::MessageBoxes& boxes, std::u16string_view text) {
    platform::BoxRequest request;
    request.text = std::u16string(text);
    request.caption = std::u16string(kMessageCaption);
    request.icon = platform::BoxIcon::Error;
    request.buttons = platform::BoxButtons::Ok;
    request.scrolling = true;
    request.offersSave = true;
    return boxes.Show(request);
}

platform::BoxResult ShowInformation(platform::MessageBoxes& boxes, std::u16string_view text) {
    return ShowOkBox(boxes, std::u16string(text), kMessageCaption, platform::BoxIcon::Information);
}

platform::BoxResult ShowPlainMessage(platform::MessageBoxes& boxes, std::u16string_view text) {
    return ShowOkBox(boxes, std::u16string(text), kApplicationTitle, platform::BoxIcon::None);
}
