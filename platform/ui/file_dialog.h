// The open and save file dialogs as the program asks for them: a filter in the notation
// "Description|pattern|Description|pattern||" (several patterns separated by ';'), a default
// extension that is added to a name typed without one, and a prompt before a save overwrites.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::u16string filter{};
    std::u16string defaultExtension{};  // without the dot; empty: none
    bool overwritePrompt = true;        // save dialogs only
    std::u16string title{};             // empty: the platform's own title
    std::u16string folder{};            // where the dialog starts; empty: the platform's choice
};

struct FileFilter {
    std::u16string description;
    std::vector<std::u16string> patterns;  // "*.dat", "*.*"
};

// The description and pattern pairs of a filter text, in order. Ends at the first empty
// description (the closing "||"); a description without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(std::u16string_view filter);

// The path with "." and the extension appended when its file name has no '.' of its own.
std::u16string WithDefaultExtension(std::u16string_view path, std::u16string_view extension);

}  // namespace platform::ui
