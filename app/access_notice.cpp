/*
 * Retries opening a controller's HID interface for a short settle time, because a refusal right
 * after the node appears may only mean the access rules are not applied yet. After a lasting
 * permission refusal it shows one box per object. The box text and the installed rule path are
 * passed on to the updater's functions.
 */
#include "app/access_notice.h"

#include <utility>

#include "app_support/messages.h"

bool AccessNotice::WaitForAccess(platform::MessageBoxes& boxes, const std::u16string& path,
                                 std::u16string_view controllerName) {
    const auto bus = platform::CurrentHidBus();
    if (!bus || path.empty())
        return false;
    platform::Clock& clock = platform::CurrentClock();
    // Once the box has been shown the cause is known: no more waiting.
    const platform::Millis settle = told_ ? platform::Millis(0) : kAccessSettleTime;
    const platform::Millis deadline = clock.Now() + settle;
    // The first try comes before any sleep, so an interface that opens at once costs no pause.
    // Once told_ is set, settle is 0, the deadline is already reached, and the loop body never
    // runs.
    platform::OpenError error = updater::TryAccess(*bus, path);
    while (error == platform::OpenError::PermissionDenied && clock.Now() < deadline) {
        clock.Sleep(kAccessRetryPause);
        error = updater::TryAccess(*bus, path);
    }
    if (error == platform::OpenError::None)
        return true;
    // Only a lasting permission refusal sets told_. Other errors leave it clear, so later calls
    // still wait the full settle time.
    if (error == platform::OpenError::PermissionDenied && !told_) {
        told_ = true;
        ShowError(boxes, Text(controllerName));
    }
    return false;
}

std::u16string AccessNotice::Text(std::u16string_view controllerName) {
    return updater::AccessText(controllerName);
}

void AccessNotice::SetInstalledUdevRule(std::u16string path) {
    updater::SetInstalledUdevRule(std::move(path));
}
