// The roles in which a window shows the program's own texts. A presentation that translates
// them keeps one translation context per role (the Qt presentation: "Window", "List",
// "MessageBox", "FileDialog"); the texts themselves stay the program's own everywhere else.
#pragma once

#include <functional>
#include <string_view>

namespace platform::ui {

enum class TextRole {
    Window,      // window captions, labels, push buttons, group titles
    List,        // the lines of a drop-down list
    MessageBox,  // a message box's caption and text
    FileDialog,  // a file dialog's title and the descriptions of its filters
};

// Told every text a window shows in one of the roles above (the headless backend tells them,
// so that tests can check what a translation must cover).
using ShownTextObserver = std::function<void(TextRole role, std::u16string_view text)>;

// The name of a role: the translation context of its texts in the catalogue.
constexpr const char* RoleName(TextRole role) {
    switch (role) {
        case TextRole::Window:
            return "Window";
        case TextRole::List:
            return "List";
        case TextRole::MessageBox:
            return "MessageBox";
        case TextRole::FileDialog:
            return "FileDialog";
    }
    return "Window";
}

}  // namespace platform::ui
