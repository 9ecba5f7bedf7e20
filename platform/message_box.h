// Modal message boxes, as the protocol layer and the windows show them.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class BoxIcon { None, Information, Error, Warning, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
// Values as the buttons are numbered on the original platform, so that stored answers stay valid.
enum class BoxResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct BoxRequest {
    std::u16string text;
    std::u16string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    bool ownedByMainWindow = true;  // false: no owner window
    bool topMost = false;           // kept above all windows
    // The button that Enter presses; nothing: the first one.
    std::optional<BoxResult> defaultButton = std::nullopt;
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the button pressed.
    virtual BoxResult Show(const BoxRequest& request) = 0;
};

}  // namespace platform
