// What the program asks of the operating system's HID services: list the present interfaces of a
// class, open one, read its attributes, strings and top-level collection, and move feature and
// input reports. Two buses implement it: hidraw (the real devices) and SimBus (simulated ones).
//
// Wire convention of every report buffer: byte 0 holds the report id (0 for a device without report
// ids) and the length counts that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Copies a device string into a caller's buffer of `bufferBytes` bytes, as the string lookups of
// a HidDevice give it: at most the units that fit, zero-terminated when there is room. False for a
// missing string or buffer.
bool CopyString(const std::optional<std::u16string>& text, char16_t* buffer,
                std::size_t bufferBytes);

// Interface classes: every HID interface; those whose top-level collection is a Generic Desktop
// mouse; those whose top-level collection is a Generic Desktop keyboard.
enum class InterfaceClass { Hid, Mouse, Keyboard };

// Query: no access rights (attributes, strings and collection only). Write: the access that feature
// reports need. ReadWrite: for reading input reports as well.
enum class OpenMode { Query, Write, ReadWrite };

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// The top-level collection of an interface.
struct HidCaps {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

// One open interface; destroying it closes it.
class HidDevice {
  public:
    virtual ~HidDevice() = default;
    virtual bool GetAttributes(HidAttributes& out) = 0;
    // Copies at most bufferBytes / 2 UTF-16 units of the string into buffer, zero-terminated when
    // room remains (as the platform delivers device strings). False when the device has none or
    // it cannot be read.
    virtual bool GetProductString(char16_t* buffer, std::size_t bufferBytes) = 0;
    virtual bool GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) = 0;
    virtual bool GetCaps(HidCaps& out) = 0;
    // data[0] is the report id; length counts it.
    virtual bool SetFeature(const uint8_t* data, std::size_t length) = 0;
    // data[0] holds the report id asked for; the report replaces data[0..length).
    virtual bool GetFeature(uint8_t* data, std::size_t length) = 0;
    // Reads one input report of at most `capacity` bytes; the number read goes to `got`.
    virtual bool ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) = 0;
    // The same, waiting at most `waitMs` milliseconds for the report; a negative wait waits until
    // one comes (or the device goes away). A bus that cannot wait differently reads as ReadInput.
    virtual bool ReadInputWithin(uint8_t* data, std::size_t capacity, std::size_t& got,
                                 int waitMs) {
        (void)waitMs;
        return ReadInput(data, capacity, got);
    }
};

// An interface that appeared or went away.
enum class DeviceChange { Arrival, Removal };
struct DeviceChangeEvent {
    DeviceChange change = DeviceChange::Arrival;
    std::u16string path;  // the interface path in the watched class
};

// A subscription to the arrivals and removals of one interface class. Its descriptor becomes
// readable when events wait; Take hands them over in the order they happened and never blocks.
// Destroying the watch ends the subscription.
class DeviceWatch {
  public:
    virtual ~DeviceWatch() = default;
    virtual int Descriptor() const = 0;
    virtual std::vector<DeviceChangeEvent> Take() = 0;
    // True once the source of the events is gone (its socket closed or failed, the watched
    // folder removed): no event will come any more, and the descriptor may stay readable. Told
    // after the Take that found it out.
    virtual bool Ended() const { return false; }
};

// Why an open gave no handle.
enum class OpenError {
    None,
    NotFound,          // the path names no present interface
    PermissionDenied,  // the interface is there, but this user may not open it (the udev rule)
    Failed,            // any other reason
};

struct OpenResult {
    std::unique_ptr<HidDevice> device;  // nothing when the open failed
    OpenError error = OpenError::None;
};

class HidBus {
  public:
    virtual ~HidBus() = default;
    // Paths of the present interfaces of the class, in enumeration order; nothing when the list
    // cannot be obtained.
    virtual std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) = 0;
    // Nothing when the path names no present interface or the access is refused.
    virtual std::unique_ptr<HidDevice> Open(const std::u16string& path, OpenMode mode) = 0;
    // The same open, saying why it gave nothing. A bus that cannot tell says Failed.
    virtual OpenResult TryOpen(const std::u16string& path, OpenMode mode) {
        OpenResult result;
        result.device = Open(path, mode);
        result.error = result.device ? OpenError::None : OpenError::Failed;
        return result;
    }
    // A number that stays the same while the listing of every class and the attributes, strings
    // and capabilities of every listed interface stay the same, so that a caller may keep what it
    // learnt from them; nothing when the bus cannot tell (the caller then lists again).
    virtual std::optional<uint64_t> ListingGeneration() { return std::nullopt; }
    // Starts watching the interfaces of the class come and go; nothing when the bus cannot watch.
    virtual std::unique_ptr<DeviceWatch> Watch(InterfaceClass cls) {
        (void)cls;
        return nullptr;
    }
};

// The process-wide bus through which the device table and the command channel reach devices, as
// the HID library would be loaded on other systems. There is none until a program installs one:
// the updater (app/main.cpp) installs the hidraw bus, the tests and the demo a SimBus. Nothing
// when no bus is installed and no default is chosen; the device table then reports its
// libraries as not ready, and no device is reached.
std::shared_ptr<HidBus> CurrentHidBus();
// Installs the bus; installing nothing goes back to the default (SetDefaultHidBusFactory).
void InstallHidBus(std::shared_ptr<HidBus> bus);

// The bus that CurrentHidBus makes when none is installed. Only code built for real devices sets
// it: libostrelhid.so, which other programs load to reach the controllers, chooses the hidraw bus
// (platform/hidraw_default.cpp). Nothing by default.
using HidBusFactory = std::shared_ptr<HidBus> (*)();
void SetDefaultHidBusFactory(HidBusFactory factory);

// The folder below which the device descriptions of the udev hardware database are written
// ("<root>/etc/udev/hwdb.d"): the one a program set (the tests set a temporary folder), else what
// the default source gives at this call, else none, and then nothing is written. Setting none goes
// back to the default source.
std::optional<std::filesystem::path> DescriptionRoot();
void SetDescriptionRoot(std::optional<std::filesystem::path> root);

// Where DescriptionRoot looks, at every call, when no program set a root. Only code built for real
// devices sets it: libostrelhid.so reads OSTREL_HWDB_ROOT at every use, "/" without it
// (platform/hidraw_default.cpp). None by default.
using DescriptionRootSource = std::optional<std::filesystem::path> (*)();
void SetDefaultDescriptionRootSource(DescriptionRootSource source);

}  // namespace platform
