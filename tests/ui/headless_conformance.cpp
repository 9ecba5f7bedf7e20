/*
 * Connects the headless backend to the shared conformance suite. It creates the backend, plays the
 * user through a per-template script that ends the run with cancel, and maps loop time and keys
 * onto the headless window.
 */
#include "platform/ui/headless/headless_backend.h"
#include "tests/ui/backend_conformance.h"

using platform::ui::headless::HeadlessBackend;

std::unique_ptr<platform::ui::Backend> MakeConformanceBackend() {
    return std::make_unique<HeadlessBackend>();
}

void RunAsUser(platform::ui::Backend& backend, platform::ui::Dialog& dialog,
               const std::function<void()>& user) {
    // Throws std::bad_cast if given any other backend.
    auto& headless = dynamic_cast<HeadlessBackend&>(backend);
    // The reference captures stay valid because DoModal runs inside this call.
    headless.SetUser(dialog.Template().id, [&](platform::ui::headless::HeadlessWindow&) {
        user();
        dialog.EndDialog(platform::ui::kIdCancel);
    });
    dialog.DoModal();
}

void LetTheLoopRun(platform::ui::Dialog& dialog, platform::Millis time) {
    HeadlessBackend::WindowOf(dialog).RunFor(time);
}

void PressKey(platform::ui::Dialog& dialog, ConformanceKey key) {
    auto& window = HeadlessBackend::WindowOf(dialog);
    if (key == ConformanceKey::Enter)
        window.PressEnter();
    else
        window.PressSpace();
}
