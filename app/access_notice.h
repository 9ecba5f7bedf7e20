// A controller that is listed but that this user may not open (no udev rule) is told to the user
// once, in the window: a desktop user who started the program from its menu never sees stderr.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/hid_bus.h"
#include "platform/message_box.h"
#include "updater/access.h"

class AccessNotice {
  public:
    // A node that has just appeared (plugged in, or back after a restart) belongs to root until
    // udev has applied the access rules, a few hundred milliseconds later: a refusal is a
    // permission problem only when it outlasts this time.
    static constexpr platform::Millis kAccessSettleTime = updater::kAccessSettleTime;
    // The pause between two tries during that time.
    static constexpr platform::Millis kAccessRetryPause = updater::kAccessRetryPause;

    // True when the interface can be opened for reports now or within kAccessSettleTime. When it
    // stays refused for lack of permission, shows the box and returns false; any other failure
    // returns false without a box. The box comes once per run: the rule that it asks for gives
    // access to every interface of every supported controller.
    bool WaitForAccess(platform::MessageBoxes& boxes, const std::u16string& path,
                       std::u16string_view controllerName);

    // The text of the box for the named controller. It names the installed udev rule when one
    // was set (SetInstalledUdevRule), otherwise the rule of the source folder.
    static std::u16string Text(std::u16string_view controllerName);

    // The absolute path of the udev rule installed with the program (InstalledUdevRule); empty
    // for a program run from its build folder. Set once by the program before its window opens.
    static void SetInstalledUdevRule(std::u16string path);

  private:
    bool told_ = false;
};
