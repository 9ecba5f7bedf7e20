// The message routine of all subsystems and the other standard boxes of the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/message_box.h"

// Caption of the error and information boxes (the spelling is the program's own).
inline constexpr std::u16string_view kMessageCaption = u"Frimware Update Message";
// Caption of the plain boxes: the application's title.
inline constexpr std::u16string_view kApplicationTitle = u"Ostrel";
// The longest text that ShowError shows; longer texts are cut.
inline constexpr std::size_t kShowErrorMaxLength = 2047;

// Shows the text, followed directly by the second text when one is given, in a modal box owned
// by the main window: caption kMessageCaption, error icon, OK button.
platform::BoxResult ShowError(platform::MessageBoxes& boxes, std::u16string_view text,
                              std::optional<std::u16string_view> second = std::nullopt);

// A report of any length (an error icon, the caption kMessageCaption) shown whole in a scrolling
// view, with OK and "Save…": BoxResult::Save when the user wants it saved.
platform::BoxResult ShowReport(platform::MessageBoxes& boxes, std::u16string_view text);

// An information box: caption kMessageCaption, information icon, OK button.
platform::BoxResult ShowInformation(platform::MessageBoxes& boxes, std::u16string_view text);

// A plain box: the application's title as caption, no icon, OK button.
platform::BoxResult ShowPlainMessage(platform::MessageBoxes& boxes, std::u16string_view text);
