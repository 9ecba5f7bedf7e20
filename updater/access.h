// Whether this user may open a controller's interfaces, and the text that tells how to give the
// access (the udev rule). The window shows it in a box; the command-line updater prints it.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/hid_bus.h"

namespace updater {

// A node that has just appeared (plugged in, or back after a restart) belongs to root until udev
// has applied the access rules, a few hundred milliseconds later: a refusal is a permission
// problem only when it outlasts this time.
inline constexpr platform::Millis kAccessSettleTime{1500};
// The pause between two tries during that time.
inline constexpr platform::Millis kAccessRetryPause{50};

// One open of the interface for reports, closed at once: why it failed, or None.
platform::OpenError TryAccess(platform::HidBus& bus, const std::u16string& path);

// The text that names the controller this user may not open and the commands that give access:
// the installed udev rule when one was set (SetInstalledUdevRule), otherwise the rule of the
// source folder.
std::u16string AccessText(std::u16string_view controllerName);

// The absolute path of the udev rule installed with the program (InstalledUdevRule); empty for a
// program run from its build folder. Set once by the program before it reaches a controller.
void SetInstalledUdevRule(std::u16string path);

}  // namespace updater
