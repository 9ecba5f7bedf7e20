// Control behaviour that both window backends must show alike. The tests are compiled into the
// test program of each backend; each program supplies the backend and the user's hands.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_host.h"

std::unique_ptr<platform::ui::Backend> MakeConformanceBackend();

// Runs the dialog modally on the backend; `user` runs once the window is up, then the run ends
// with Cancel.
void RunAsUser(platform::ui::Backend& backend, platform::ui::Dialog& dialog,
               const std::function<void()>& user);

// Lets the window's loop run for that long (the real time on Qt, virtual time on the headless
// backend): timers fire and watched descriptors are dispatched. Call it from the user's hands.
void LetTheLoopRun(platform::ui::Dialog& dialog, platform::Millis time);

enum class ConformanceKey { Enter, Space };
// Presses and releases the key as the user would: it goes to the focused control, else to the
// window.
void PressKey(platform::ui::Dialog& dialog, ConformanceKey key);
