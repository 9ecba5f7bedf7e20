/*
 * Looks up the run's controller by the selected index in the device list's combo box, and falls
 * back to a fixed text when the index lies outside the list.
 */
#include "app_support/program_state.h"

#include "app_support/control_ids.h"

namespace {

constexpr std::u16string_view kNoController = u"(無)";

}  // namespace

std::u16string RunDeviceName(const MainWindowContext& context) {
    const int selected = context.selectedDevice;
    if (selected < 0 || selected >= context.dialog.ComboCount(control_ids::kDeviceList))
        return std::u16string(kNoController);
    return context.dialog.ComboItemText(control_ids::kDeviceList, selected);
}
