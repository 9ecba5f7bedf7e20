// The Qt 6 Widgets window backend. Dialogs become QDialogs whose controls are placed from the
// template in pixels derived from the dialog font's metrics, as the original dialog units are.
// This header includes no Qt header: the program's code sees only the Backend interface.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/dialog_host.h"
#include "platform/ui/qt/qt_translation.h"

namespace platform::ui::qt {

// The font that a template's font is drawn with, and its base units in pixels.
struct DialogFontInfo {
    std::u16string family;  // the face actually used
    int points = 0;
    int baseX = 0;  // average character width
    int baseY = 0;  // character height
};

// Decides a message box before a window shows it: an answer is returned to the program in place of
// the user's, and the box is not shown; nothing lets the box appear as usual.
using BoxHook = std::function<std::optional<BoxResult>(const BoxRequest&)>;

// Decides a file dialog before a window shows it, as BoxHook does for boxes: an answer (a path, or
// nothing for Cancel) is returned in place of the user's; no answer lets the dialog appear.
using FileDialogAnswer = std::optional<std::u16string>;
using FileDialogHook = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)>;

class QtBackend final : public Backend {
  public:
    // Makes the application object when none exists yet; argc and argv must outlive the backend.
    QtBackend(int& argc, char** argv);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    // A sentence for the user when no window can be shown here (no display and no platform
    // chosen), nothing when windows can be shown. Ask before constructing the backend.
    static std::optional<std::string> MissingDisplay();

    std::unique_ptr<DialogHost> CreateHost(const DialogTemplate& dialogTemplate,
                                           DialogEvents& events, DialogHost* owner) override;

    static DialogFontInfo FontInfo(const DialogTemplate& dialogTemplate);

    // The language of the windows made from now on: their captions, labels, buttons, list
    // lines, boxes and file dialogs show the translation of the program's texts, while the
    // program reads its own texts back (GetText, ComboItemText). Source until set.
    void SetLanguage(Language language);
    Language CurrentLanguage() const;

    // Installs the hook for the message boxes of every window of this backend, also of windows
    // made earlier; an empty hook removes it. The hook runs on the windows' thread, also for a box
    // that another thread asked for. Set it on that thread.
    void SetBoxHook(BoxHook hook);
    // The same for the file dialogs.
    void SetFileDialogHook(FileDialogHook hook);

    // Writes a PNG picture of the host's window as it is drawn now (its own widgets, without the
    // boxes it owns) to pngPath (UTF-8). False when the host is not a window of this backend or
    // the file cannot be written.
    static bool SaveWindowImage(DialogHost& host, const std::string& pngPath);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::qt
