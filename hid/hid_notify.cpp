// Device-change notification of CHidClient: registrations on the bus's watch of the table's
// interface class, delivered by DispatchNotify on the caller's thread.
#include <atomic>
#include <new>

#include "hid/hid_client_internal.h"

namespace {

using Registration = CHidClient::NotifyRegistration;

std::atomic<uint64_t> g_nextSerial{1};

// A registration of the recipient on the interface class of the last enumeration; null when
// there is no bus, the class is none of ours or the bus cannot watch.
Registration* Register(const CHidClient& table, CHidClient::WindowHandle recipient) {
    if (recipient == nullptr)
        return nullptr;
    platform::HidBus* bus = ostrel::hid::BusOf(table.SetupLibrary);
    if (bus == nullptr)
        return nullptr;
    auto cls = ostrel::hid::ToInterfaceClass(table.InterfaceClass);
    if (!cls)
        return nullptr;
    try {
        std::unique_ptr<platform::DeviceWatch> watch = bus->Watch(*cls);
        if (!watch)
            return nullptr;
        return new Registration{std::move(watch), recipient, g_nextSerial++};
    } catch (...) {
        return nullptr;
    }
}

// Ends the registration held, if any; true when one was ended.
bool EndRegistration(CHidClient& table) {
    if (table.NotifyHandle == nullptr)
        return false;
    delete table.NotifyHandle;
    table.NotifyHandle = nullptr;
    return true;
}

}  // namespace

int CHidClient::RegisterNotify(WindowHandle recipient) {
    Registration* registration = Register(*this, recipient);
    if (registration == nullptr)
        return 0;
    // The registration held before would otherwise keep watching with nobody to end it.
    EndRegistration(*this);
    NotifyHandle = registration;
    NotifyWindow = recipient;
    return 1;
}

int CHidClient::UnRegisterNotify() {
    if (!EndRegistration(*this))
        return 0;
    NotifyWindow = nullptr;
    return 1;
}

int CHidClient::ReRegisterNotify(WindowHandle recipient) {
    EndRegistration(*this);
    NotifyHandle = Register(*this, recipient);
    return NotifyHandle != nullptr ? 1 : 0;
}

int CHidClient::RecoverRegisterNotify() {
    EndRegistration(*this);
    if (NotifyWindow == nullptr)
        return 1;
    NotifyHandle = Register(*this, NotifyWindow);
    return NotifyHandle != nullptr ? 1 : 0;
}

int CHidClient::GetNotifyDescriptor() const {
    if (NotifyHandle == nullptr || !NotifyHandle->watch)
        return -1;
    return NotifyHandle->watch->Descriptor();
}

int CHidClient::DispatchNotify() {
    Registration* registration = NotifyHandle;
    if (registration == nullptr || !registration->watch)
        return 0;
    std::vector<platform::DeviceChangeEvent> events;
    try {
        events = registration->watch->Take();
    } catch (...) {
        return 0;
    }
    const uint64_t serial = registration->serial;
    WindowHandle recipient = registration->recipient;
    int delivered = 0;
    for (const platform::DeviceChangeEvent& event : events) {
        // The recipient may end or renew the registration from its handler: what follows
        // belongs to a registration that no longer exists.
        if (NotifyHandle == nullptr || NotifyHandle->serial != serial)
            break;
        DeviceChange change = event.change == platform::DeviceChange::Arrival
                                  ? DeviceChange::Arrival
                                  : DeviceChange::Removal;
        recipient->OnDeviceChange(change, event.path.c_str());
        ++delivered;
    }
    return delivered;
}
