// Modal message boxes, as the protocol layer and the windows show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The button of a box that offers to save its text.
inline constexpr std::u16string_view kSaveBoxButtonText = u"Save…";

enum class BoxIcon { None, Information, Error, Warning, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
// Values as the buttons are numbered on the original platform, so that stored answers stay valid.
// Save is our own: the "Save…" button of a box that offers to save its text.
enum class BoxResult { Ok = 1, Cancel = 2, Yes = 6, No = 7, Save = 100 };

struct BoxRequest {
    std::u16string text;
    std::u16string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    bool ownedByMainWindow = true;  // false: no owner window
    bool topMost = false;           // kept above all windows
    // A question whose safe answer is No: No is the button that Enter presses, and Esc answers
    // No as well.
    bool defaultNo = false;
    // A long text (a report): shown whole in a scrolling view of fixed-width characters,
    // never cut.
    bool scrolling = false;
    // Adds a "Save…" button beside OK, which answers BoxResult::Save; the caller then asks
    // where and writes the text.
    bool offersSave = false;
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the button pressed.
    virtual BoxResult Show(const BoxRequest& request) = 0;
};

}  // namespace platform
