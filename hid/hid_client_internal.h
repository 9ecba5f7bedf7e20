// What the members of CHidClient share behind its public header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/hid_client.h"
#include "platform/hid_bus.h"

namespace ostrel::hid {

// One interface of an enumeration: its path, and its attributes when it could be opened for query
// and asked for them.
struct ListedInterface {
    std::u16string path;
    std::optional<platform::HidAttributes> attributes;
};

// The interfaces that the last enumeration examined, kept while the bus says nothing changed:
// while a program polls for a controller, a rebuild of the table then opens nothing.
struct KeptListing {
    platform::InterfaceClass cls = platform::InterfaceClass::Hid;
    bool skipCollection = false;
    uint64_t generation = 0;
    std::shared_ptr<const std::vector<ListedInterface>> interfaces;
};

}  // namespace ostrel::hid

struct CHidClient::LibraryReference {
    std::shared_ptr<platform::HidBus> bus;
    std::optional<ostrel::hid::KeptListing> listing;  // of the enumerations that listed here
};

// A registration: the watch of the interface class and the recipient its events go to.
struct CHidClient::NotifyRegistration {
    std::unique_ptr<platform::DeviceWatch> watch;
    WindowHandle recipient = nullptr;
    uint64_t serial = 0;  // tells a renewed registration from the one it replaced
};

// A place of the process's table of open interfaces (hid/hid_handles.cpp). A DeviceHandle names
// the place and the generation of the open that filled it.
struct CHidClient::OpenInterface {
    std::shared_ptr<platform::HidDevice> device;  // null while the place is free
    uint64_t generation = 0;                      // of the place's last open
};

namespace ostrel::hid {

// A reference to the process's HID bus, or null when there is no bus (or no memory).
CHidClient::LibraryReference* TakeLibraryReference();
void ReleaseLibraryReference(CHidClient::LibraryReference*& reference);

// Gives an open device a handle of the process's table; kInvalidHandle for no device, or when no
// more handles can be given (65,536 open at once) or there is no memory.
CHidClient::DeviceHandle AddHandle(std::unique_ptr<platform::HidDevice> device);
// The device of an open handle; null for kInvalidHandle, 0, a closed handle and any value never
// given. Shared: a Close meanwhile leaves the device to the caller until it lets it go.
std::shared_ptr<platform::HidDevice> DeviceOfHandle(CHidClient::DeviceHandle handle);
// Takes an open handle out of the table (its node is closed once no caller uses it any more);
// false for any other value.
bool CloseHandle(CHidClient::DeviceHandle handle);

// The bus a reference holds, or null.
platform::HidBus* BusOf(const CHidClient::LibraryReference* reference);

// The enumeration class of an interface class identifier; nothing for an unknown identifier.
std::optional<platform::InterfaceClass> ToInterfaceClass(const SGuid& guid);
SGuid ToGuid(platform::InterfaceClass cls);

// The path of entry `index` (a valid index).
std::u16string PathOfEntry(const CHidClient& table, int index);

// Hands the text to the message hook, or writes it on stderr without one.
void ShowMessage(const std::u16string& text, const std::u16string& caption);

// The port digit of a path as GetAttachedPortNumber gives it.
int PortNumberOfPath(std::u16string_view path);

// The name of the device instance that an interface path belongs to: the text between its second
// and third '#'. For the USB branch the interfaces of one USB device share one name (the
// collection index at its end dropped) and a device that is not on USB (port '0') has none.
// Nothing for a path without these parts.
std::optional<std::u16string> InstanceOfPath(std::u16string_view path, bool usbDevice);

}  // namespace ostrel::hid
