/*
 * Rebuilds the HID client's device table for the supported chip ids, copies each listed entry and
 * groups the entries by the port taken from their path. The first entry seen for a port also gives
 * the controller its product and manufacturer texts. Entries with a null path or without a port
 * are dropped.
 */
#include "updater/attached_controllers.h"

#include <algorithm>

#include "platform/text.h"
#include "protocol/ic_tovik.h"

namespace updater {
namespace {

constexpr char16_t kFieldSeparator = u'&';

// A null text gives an empty string; otherwise the length is bounded by kTextUnits.
std::u16string EntryText(const char16_t* text) {
    if (text == nullptr)
        return {};
    return std::u16string(text, platform::BoundedLength(text, CHidClient::kTextUnits));
}

}  // namespace

// When the instance holds an '&', everything up to and including the first one is dropped; without
// one the whole instance is the port.
std::string PortOfPath(std::u16string_view path) {
    std::u16string_view instance = protocol::DeviceInstanceOf(path);
    const std::size_t separator = instance.find(kFieldSeparator);
    if (separator != std::u16string_view::npos)
        instance.remove_prefix(separator + 1);
    return platform::ToUtf8(instance);
}

std::vector<AttachedController> ListAttachedControllers(CHidClient& table) {
    table.CreateDeviceTable(kSupportedChipIds.data(), static_cast<int>(kSupportedChipIds.size()),
                            true);
    std::vector<AttachedController> controllers;
    const int count = table.GetRecognizedDevices();
    for (int i = 0; i < count; ++i) {
        const char16_t* path = table.GetDevice(i);
        if (path == nullptr)
            continue;
        ControllerEntry entry;
        entry.path.assign(path, platform::BoundedLength(path, CHidClient::kPathUnits));
        entry.vendorId = table.GetDeviceVID(i);
        entry.productId = table.GetDevicePID(i);
        entry.chipId = table.GetDeviceVer(i);
        std::string port = PortOfPath(entry.path);
        if (port.empty())
            continue;
        // A linear search keeps the controllers in the order their ports first appeared.
        auto found = std::find_if(controllers.begin(), controllers.end(),
                                  [&](const AttachedController& c) { return c.port == port; });
        if (found == controllers.end()) {
            AttachedController controller;
            controller.port = std::move(port);
            controller.product = EntryText(table.GetDeviceName(i));
            controller.manufacturer = EntryText(table.GetVendorName(i));
            controllers.push_back(std::move(controller));
            // Pointed at the new controller, since `found` still held the end iterator, which
            // push_back left invalid.
            found = controllers.end() - 1;
        }
        found->entries.push_back(std::move(entry));
    }
    return controllers;
}

}  // namespace updater
