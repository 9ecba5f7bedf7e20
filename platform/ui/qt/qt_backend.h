// The Qt 6 Widgets window backend. Dialogs become QDialogs whose controls are placed from the
// template in pixels derived from the dialog font's metrics, as the original dialog units are.
// This header includes no Qt header: the program's code sees only the Backend interface.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/dialog_host.h"

namespace platform::ui::qt {

// The font that a template's font is drawn with, and its base units in pixels.
struct DialogFontInfo {
    std::u16string family;  // the face actually used
    int points = 0;
    int baseX = 0;  // average character width
    int baseY = 0;  // character height
};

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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::qt
