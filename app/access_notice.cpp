#include "app/access_notice.h"

#include "app/messages.h"

namespace {

constexpr std::u16string_view kNoPermissionStart = u"No permission to open the controller \"";
constexpr std::u16string_view kNoPermissionEnd =
    u"\".\n"
    u"Install the udev rule once, from the updater's source folder:\n"
    u"sudo cp packaging/70-ostrel-controller.rules /etc/udev/rules.d/\n"
    u"sudo udevadm control --reload && sudo udevadm trigger\n"
    u"Then unplug and replug the controller and start the updater again.";

platform::OpenError TryOnce(platform::HidBus& bus, const std::u16string& path) {
    return bus.TryOpen(path, platform::OpenMode::Write).error;  // the handle closes at once
}

}  // namespace

bool AccessNotice::WaitForAccess(platform::MessageBoxes& boxes, const std::u16string& path,
                                 std::u16string_view controllerName) {
    const auto bus = platform::CurrentHidBus();
    if (!bus || path.empty())
        return false;
    platform::Clock& clock = platform::CurrentClock();
    // Once the box has been shown the cause is known: no more waiting.
    const platform::Millis settle = told_ ? platform::Millis(0) : kAccessSettleTime;
    const platform::Millis deadline = clock.Now() + settle;
    platform::OpenError error = TryOnce(*bus, path);
    while (error == platform::OpenError::PermissionDenied && clock.Now() < deadline) {
        clock.Sleep(kAccessRetryPause);
        error = TryOnce(*bus, path);
    }
    if (error == platform::OpenError::None)
        return true;
    if (error == platform::OpenError::PermissionDenied && !told_) {
        told_ = true;
        ShowError(boxes, Text(controllerName));
    }
    return false;
}

std::u16string AccessNotice::Text(std::u16string_view controllerName) {
    std::u16string text(kNoPermissionStart);
    text += controllerName;
    text += kNoPermissionEnd;
    return text;
}
