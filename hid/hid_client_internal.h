// What the members of CHidClient share behind its public header.
#pragma once

#include <memory>
#include <optional>

#include "ostrel/hid_client.h"
#include "platform/hid_bus.h"

struct CHidClient::LibraryReference {
    std::shared_ptr<platform::HidBus> bus;
};

// What a DeviceHandle points to.
struct CHidClient::OpenInterface {
    std::unique_ptr<platform::HidDevice> device;
};

namespace ostrel::hid {

// A reference to the process's HID bus, or null when there is no bus (or no memory).
CHidClient::LibraryReference* TakeLibraryReference();
void ReleaseLibraryReference(CHidClient::LibraryReference*& reference);

// The handle of an open interface, and back; null for kInvalidHandle and 0.
CHidClient::DeviceHandle ToHandle(CHidClient::OpenInterface* open);
CHidClient::OpenInterface* FromHandle(CHidClient::DeviceHandle handle);

// The bus a reference holds, or null.
platform::HidBus* BusOf(const CHidClient::LibraryReference* reference);

// The enumeration class of an interface class identifier; nothing for an unknown identifier.
std::optional<platform::InterfaceClass> ToInterfaceClass(const SGuid& guid);
SGuid ToGuid(platform::InterfaceClass cls);

}  // namespace ostrel::hid
