// Device I/O of CHidClient: handles, feature and input reports by index, port numbers, and the
// message hook through which the library shows its few messages.
#include <cstdio>
#include <mutex>
#include <string>

#include "hid/hid_client_internal.h"
#include "platform/text.h"

namespace ostrel::hid {
namespace {

std::mutex g_hookMutex;
CHidClient::MessageHook g_hook = nullptr;
void* g_hookContext = nullptr;

constexpr char16_t kPathSeparator = u'#';
constexpr int kNoPort = -1;
constexpr char16_t kPortDigitZero = u'0';

}  // namespace

std::u16string PathOfEntry(const CHidClient& table, int index) {
    const char16_t* path = table.DevicePaths[index];
    return std::u16string(path, platform::BoundedLength(path, CHidClient::kPathUnits));
}

void ShowMessage(const std::u16string& text, const std::u16string& caption) {
    CHidClient::MessageHook hook = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
        context = g_hookContext;
    }
    if (hook != nullptr) {
        hook(context, text.c_str(), caption.c_str());
        return;
    }
    std::string line = platform::ToUtf8(caption) + ": " + platform::ToUtf8(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

int PortNumberOfPath(std::u16string_view path) {
    std::size_t first = path.find(kPathSeparator);
    if (first == std::u16string_view::npos)
        return kNoPort;
    std::size_t second = path.find(kPathSeparator, first + 1);
    if (second == std::u16string_view::npos)
        return kNoPort;
    // The end of the path counts as its terminating zero.
    char16_t next = second + 1 < path.size() ? path[second + 1] : char16_t{0};
    return static_cast<int>(next) - static_cast<int>(kPortDigitZero);
}

}  // namespace ostrel::hid

namespace {

using ostrel::hid::BusOf;
using ostrel::hid::PathOfEntry;

constexpr const char16_t* kOpenFailedCaption = u"Open failed";
constexpr int kWaitForever = -1;

bool ValidIndex(const CHidClient& table, int index) {
    return index >= 0 && index < table.DeviceCount;
}

// Opens entry `index` for one transfer; nothing when the index is outside the table or the open
// fails.
std::unique_ptr<platform::HidDevice> OpenEntry(CHidClient& table, int index,
                                               platform::OpenMode mode) {
    if (!ValidIndex(table, index))
        return nullptr;
    platform::HidBus* bus = BusOf(table.HidLibrary);
    if (bus == nullptr)
        return nullptr;
    return bus->Open(PathOfEntry(table, index), mode);
}

// The first steps of Write, Read by index and ReadInputReport: the table is built when empty, the
// index checked, the interface opened; a failed open is told with the path.
std::unique_ptr<platform::HidDevice> OpenForTransfer(CHidClient& table, int index,
                                                     platform::OpenMode mode) {
    if (table.DeviceCount <= 0)
        table.CreateDeviceTable(0, 0, false);
    if (!ValidIndex(table, index))
        return nullptr;
    std::unique_ptr<platform::HidDevice> device = OpenEntry(table, index, mode);
    if (!device)
        ostrel::hid::ShowMessage(PathOfEntry(table, index), kOpenFailedCaption);
    return device;
}

unsigned long ReadByHandle(CHidClient::DeviceHandle handle, void* buffer, int waitMs) {
    if (buffer == nullptr)
        return 0;
    // Held for the whole read: a Close meanwhile ends the handle, the read ends on its device.
    const std::shared_ptr<platform::HidDevice> device = ostrel::hid::DeviceOfHandle(handle);
    if (!device)
        return 0;
    std::size_t got = 0;
    if (!device->ReadInputWithin(static_cast<uint8_t*>(buffer), CHidClient::kInputReportBytes, got,
                                 waitMs))
        return 0;
    return static_cast<unsigned long>(got);
}

}  // namespace

void CHidClient::SetMessageHook(MessageHook hook, void* context) {
    std::lock_guard lock(ostrel::hid::g_hookMutex);
    ostrel::hid::g_hook = hook;
    ostrel::hid::g_hookContext = context;
}

int CHidClient::LoadDll() {
    if (HidLibrary == nullptr)
        HidLibrary = ostrel::hid::TakeLibraryReference();
    if (SetupLibrary == nullptr)
        SetupLibrary = ostrel::hid::TakeLibraryReference();
    return HidLibrary != nullptr && SetupLibrary != nullptr ? 1 : 0;
}

CHidClient::DeviceHandle CHidClient::Open(int index) {
    try {
        std::unique_ptr<platform::HidDevice> device =
            OpenEntry(*this, index, platform::OpenMode::ReadWrite);
        if (!device)
            return kInvalidHandle;
        return ostrel::hid::AddHandle(std::move(device));
    } catch (...) {
        return kInvalidHandle;
    }
}

int CHidClient::Close(DeviceHandle handle) {
    return ostrel::hid::CloseHandle(handle) ? 1 : 0;
}

unsigned long CHidClient::Read(DeviceHandle handle, void* buffer) {
    try {
        return ReadByHandle(handle, buffer, kWaitForever);
    } catch (...) {
        return 0;
    }
}

unsigned long CHidClient::ReadTimeout(DeviceHandle handle, void* buffer, int milliseconds) {
    try {
        return ReadByHandle(handle, buffer, milliseconds < 0 ? kWaitForever : milliseconds);
    } catch (...) {
        return 0;
    }
}

int CHidClient::Write(int index, void* buffer, unsigned long length) {
    try {
        auto device = OpenForTransfer(*this, index, platform::OpenMode::Write);
        if (!device)
            return 0;
        return device->SetFeature(static_cast<const uint8_t*>(buffer), length) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int CHidClient::Read(int index, void* buffer, unsigned long length) {
    try {
        auto device = OpenForTransfer(*this, index, platform::OpenMode::Write);
        if (!device)
            return 0;
        return device->GetFeature(static_cast<uint8_t*>(buffer), length) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int CHidClient::ReadInputReport(int index, void* buffer, unsigned long& length) {
    try {
        auto device = OpenForTransfer(*this, index, platform::OpenMode::ReadWrite);
        if (!device)
            return 0;
        std::size_t got = 0;
        if (!device->ReadInputWithin(static_cast<uint8_t*>(buffer), length, got, kWaitForever))
            return 0;
        length = static_cast<unsigned long>(got);
        return 1;
    } catch (...) {
        return 0;
    }
}

int CHidClient::SetFeatureReport(int index, unsigned char* buffer, int length) {
    try {
        auto device = OpenEntry(*this, index, platform::OpenMode::Write);
        if (!device)
            return 0;
        // Whether the device took the report is not part of the result (Write tells it).
        if (length > 0)
            device->SetFeature(buffer, static_cast<std::size_t>(length));
        return 1;
    } catch (...) {
        return 0;
    }
}

int CHidClient::GetFeatureReport(int index, unsigned char* buffer, int length) {
    try {
        auto device = OpenEntry(*this, index, platform::OpenMode::Write);
        if (!device || length <= 0)
            return 0;
        return device->GetFeature(buffer, static_cast<std::size_t>(length)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int CHidClient::GetAttachedPortNumber(const char16_t* path) {
    if (path == nullptr)
        return -1;
    // A table path is at most kPathUnits long; an outside one is read up to its terminator.
    return ostrel::hid::PortNumberOfPath(std::u16string_view(path));
}

int CHidClient::GetAttachedPortNumber(int index) {
    if (!ValidIndex(*this, index))
        return -1;
    return ostrel::hid::PortNumberOfPath(PathOfEntry(*this, index));
}
