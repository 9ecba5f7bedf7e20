#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "hid/hid_client_internal.h"
#include "platform/text.h"

namespace ostrel::hid {

CHidClient::LibraryReference* TakeLibraryReference() {
    try {
        auto bus = platform::CurrentHidBus();
        if (!bus)
            return nullptr;
        return new (std::nothrow) CHidClient::LibraryReference{std::move(bus), std::nullopt};
    } catch (...) {
        // No memory (or no lock) for the bus: the object is not ready.
        return nullptr;
    }
}

void ReleaseLibraryReference(CHidClient::LibraryReference*& reference) {
    delete reference;
    reference = nullptr;
}

platform::HidBus* BusOf(const CHidClient::LibraryReference* reference) {
    return reference == nullptr ? nullptr : reference->bus.get();
}

std::optional<platform::InterfaceClass> ToInterfaceClass(const SGuid& guid) {
    if (guid == kHidInterfaceClass)
        return platform::InterfaceClass::Hid;
    if (guid == kMouseInterfaceClass)
        return platform::InterfaceClass::Mouse;
    if (guid == kKeyboardInterfaceClass)
        return platform::InterfaceClass::Keyboard;
    return std::nullopt;
}

SGuid ToGuid(platform::InterfaceClass cls) {
    switch (cls) {
        case platform::InterfaceClass::Mouse:
            return kMouseInterfaceClass;
        case platform::InterfaceClass::Keyboard:
            return kKeyboardInterfaceClass;
        case platform::InterfaceClass::Hid:
            break;
    }
    return kHidInterfaceClass;
}

}  // namespace ostrel::hid

namespace {

using ostrel::hid::BusOf;

// The platform's interface detail record: a 4-byte size field followed by the zero-terminated
// path, 1024 bytes in all. A longer path cannot be read and ends the enumeration.
constexpr std::size_t kDetailRecordBytes = 1024;
constexpr std::size_t kDetailHeaderBytes = 4;
constexpr std::size_t kMaxDetailPathUnits =
    (kDetailRecordBytes - kDetailHeaderBytes) / sizeof(char16_t) - 1;

// Device strings are asked for with a buffer of 128 bytes: at most 64 UTF-16 units.
constexpr std::size_t kDeviceStringBytes = 128;
constexpr std::size_t kDeviceStringUnits = kDeviceStringBytes / sizeof(char16_t);
constexpr char16_t kUnreadableString = u' ';

// Interfaces of composite devices that the id-list overloads leave out.
constexpr std::u16string_view kSkippedCollection = u"&mi_01&col03";

constexpr std::size_t kTextUnits = CHidClient::kTextUnits;
using TextBuffer = char16_t[kTextUnits];

// Buffers of the string lookups: one per thread, overwritten by the next call on that thread.
thread_local TextBuffer g_productText;
thread_local TextBuffer g_manufacturerText;
thread_local TextBuffer g_idText;

void ResetToUnreadable(TextBuffer& buffer) {
    std::fill(std::begin(buffer), std::end(buffer), char16_t{0});
    buffer[0] = kUnreadableString;
}

// Copies a zero-terminated text, cut to fit, always terminated.
void CopyText(char16_t* target, std::size_t capacity, const char16_t* source,
              std::size_t sourceCapacity) {
    std::size_t n = 0;
    while (n + 1 < capacity && n < sourceCapacity && source[n] != 0) {
        target[n] = source[n];
        ++n;
    }
    target[n] = 0;
}

bool PairInList(const SUsbId* ids, int count, const platform::HidAttributes& a) {
    if (ids == nullptr || count <= 0)
        return false;
    return std::any_of(ids, ids + count, [&](const SUsbId& id) {
        return id.VendorId == a.vendorId && id.ProductId == a.productId;
    });
}

bool VersionInList(const uint16_t* versions, int count, uint16_t version) {
    if (versions == nullptr || count <= 0)
        return false;
    return std::find(versions, versions + count, version) != versions + count;
}

bool InRange(uint16_t version, uint16_t lowest, uint16_t highest) {
    return lowest <= version && version <= highest;
}

constexpr unsigned kFamilyShift = 8;

bool SameFamily(uint16_t version, uint16_t family) {
    return (version >> kFamilyShift) == (family >> kFamilyShift);
}

// The string that `get` reads from the device into the lookup buffer, or " " when there is no
// device, it has no such string or reading it fails in any way.
template <typename Get>
const char16_t* ReadDeviceString(TextBuffer& result, platform::HidDevice* device, Get get) {
    ResetToUnreadable(result);
    if (device == nullptr)
        return result;
    char16_t scratch[kDeviceStringUnits] = {};
    try {
        if (!get(*device, scratch, kDeviceStringBytes))
            return result;
    } catch (...) {
        return result;
    }
    CopyText(result, kTextUnits, scratch, kDeviceStringUnits);
    return result;
}

const char16_t* ProductStringOf(platform::HidDevice* device) {
    return ReadDeviceString(g_productText, device,
                            [](platform::HidDevice& d, char16_t* buffer, std::size_t bytes) {
                                return d.GetProductString(buffer, bytes);
                            });
}

const char16_t* ManufacturerStringOf(platform::HidDevice* device) {
    return ReadDeviceString(g_manufacturerText, device,
                            [](platform::HidDevice& d, char16_t* buffer, std::size_t bytes) {
                                return d.GetManufacturerString(buffer, bytes);
                            });
}

// Records one interface, open for query, as entry DeviceCount.
void Record(CHidClient& table, const std::u16string& path, platform::HidDevice& device,
            const platform::HidAttributes& attributes) {
    int i = table.DeviceCount;
    CopyText(table.DevicePaths[i], CHidClient::kPathUnits, path.c_str(), path.size() + 1);
    CopyText(table.ProductNames[i], kTextUnits, ProductStringOf(&device), kTextUnits);
    CopyText(table.VendorNames[i], kTextUnits, ManufacturerStringOf(&device), kTextUnits);
    CopyText(table.DeviceIdTexts[i], kTextUnits,
             table.Id2String(attributes.vendorId, attributes.productId), kTextUnits);
    table.VersionNumbers[i] = attributes.versionNumber;
    table.VendorIds[i] = attributes.vendorId;
    table.ProductIds[i] = attributes.productId;
    table.DeviceCount = i + 1;
}

// The interfaces an enumeration examines: the first 127 of the class, up to a path that does not
// fit the detail record; those of the skipped collection are left unopened. Each of the others is
// opened for query once for its attributes.
std::vector<ostrel::hid::ListedInterface> ExamineInterfaces(
    platform::HidBus& opener, const std::vector<std::u16string>& paths, bool skipCollection) {
    std::vector<ostrel::hid::ListedInterface> listed;
    const std::size_t examined = std::min<std::size_t>(paths.size(), CHidClient::kMaxDevices);
    for (std::size_t index = 0; index < examined; ++index) {
        const std::u16string& path = paths[index];
        if (path.size() > kMaxDetailPathUnits)
            break;
        if (skipCollection && path.find(kSkippedCollection) != std::u16string::npos)
            continue;
        ostrel::hid::ListedInterface entry{path, std::nullopt};
        if (auto device = opener.Open(path, platform::OpenMode::Query)) {
            platform::HidAttributes attributes;
            if (device->GetAttributes(attributes))
                entry.attributes = attributes;
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

// The examined interfaces of the class: those kept from the last enumeration when the bus (one bus
// for listing and opening) says nothing changed since, else a new listing, kept when the bus can
// tell its changes. Null when the interfaces cannot be listed.
std::shared_ptr<const std::vector<ostrel::hid::ListedInterface>> CurrentInterfaces(
    CHidClient::LibraryReference& reference, platform::HidBus& opener, platform::InterfaceClass cls,
    bool skipCollection) {
    platform::HidBus& lister = *reference.bus;
    const std::optional<uint64_t> listed =
        &lister == &opener ? lister.ListingGeneration() : std::nullopt;
    // A plain flag and number: the optional itself makes g++ (at -O2 with the thread sanitizer)
    // warn that its value may be read uninitialised.
    const bool tellsChanges = listed.has_value();
    const uint64_t generation = listed.value_or(0);
    auto& kept = reference.listing;
    if (tellsChanges && kept && kept->generation == generation && kept->cls == cls &&
        kept->skipCollection == skipCollection) {
        return kept->interfaces;
    }
    kept.reset();
    auto paths = lister.ListInterfaces(cls);
    if (!paths)
        return nullptr;
    // Not make_shared: its type tag is a unique symbol that the shared library would export.
    std::shared_ptr<const std::vector<ostrel::hid::ListedInterface>> interfaces(
        new std::vector<ostrel::hid::ListedInterface>(
            ExamineInterfaces(opener, *paths, skipCollection)));
    if (!tellsChanges)
        return interfaces;
    // The generation was taken before the listing: a change in between shows as another one.
    ostrel::hid::KeptListing& listing = kept.emplace();
    listing.cls = cls;
    listing.skipCollection = skipCollection;
    listing.generation = generation;
    listing.interfaces = interfaces;
    return interfaces;
}

// The enumeration that every overload runs: of the examined interfaces, those that pass the filter
// are opened for query and recorded.
template <typename Filter>
int BuildTableUnguarded(CHidClient& table, platform::InterfaceClass cls, bool skipCollection,
                        Filter passes) {
    table.DeviceCount = 0;
    if (table.LibrariesReady == 0)
        return 0;
    platform::HidBus* lister = BusOf(table.SetupLibrary);
    platform::HidBus* opener = BusOf(table.HidLibrary);
    if (lister == nullptr || opener == nullptr)
        return 0;
    table.InterfaceClass = ostrel::hid::ToGuid(cls);
    const auto interfaces = CurrentInterfaces(*table.SetupLibrary, *opener, cls, skipCollection);
    if (!interfaces)
        return 0;
    for (const ostrel::hid::ListedInterface& listed : *interfaces) {
        if (!listed.attributes || !passes(*listed.attributes))
            continue;
        std::unique_ptr<platform::HidDevice> device =
            opener->Open(listed.path, platform::OpenMode::Query);
        if (!device)
            continue;
        Record(table, listed.path, *device, *listed.attributes);
    }
    return table.DeviceCount > 0 ? 1 : 0;
}

template <typename Filter>
int BuildTable(CHidClient& table, platform::InterfaceClass cls, bool skipCollection,
               Filter passes) {
    try {
        return BuildTableUnguarded(table, cls, skipCollection, passes);
    } catch (...) {
        // Out of memory in the middle: the entries recorded so far stay.
        return table.DeviceCount > 0 ? 1 : 0;
    }
}

}  // namespace

CHidClient::CHidClient()
    : DeviceCount(0),
      HidLibrary(ostrel::hid::TakeLibraryReference()),
      SetupLibrary(nullptr),
      InterfaceClass(kHidInterfaceClass),
      NotifyHandle(nullptr),
      NotifyWindow(nullptr),
      DevicePaths{},
      ProductNames{},
      VendorNames{},
      DeviceIdTexts{},
      SubKeyNames{},
      VersionNumbers{},
      VendorIds{},
      ProductIds{},
      LibrariesReady(0) {
    if (SetupLibrary == nullptr)
        SetupLibrary = ostrel::hid::TakeLibraryReference();
    LibrariesReady = (HidLibrary != nullptr && SetupLibrary != nullptr) ? 1 : 0;
}

CHidClient::CHidClient(const CHidClient& other)
    : DeviceCount(0),
      HidLibrary(nullptr),
      SetupLibrary(nullptr),
      InterfaceClass(kHidInterfaceClass),
      NotifyHandle(nullptr),
      NotifyWindow(nullptr),
      LibrariesReady(0) {
    *this = other;
}

CHidClient& CHidClient::operator=(const CHidClient& other) {
    if (this == &other)
        return *this;
    // References of our own to what the other object holds.
    ostrel::hid::ReleaseLibraryReference(HidLibrary);
    ostrel::hid::ReleaseLibraryReference(SetupLibrary);
    if (other.HidLibrary != nullptr) {
        HidLibrary = new (std::nothrow) LibraryReference{other.HidLibrary->bus, std::nullopt};
    }
    if (other.SetupLibrary != nullptr) {
        SetupLibrary = new (std::nothrow) LibraryReference{other.SetupLibrary->bus, std::nullopt};
    }
    DeviceCount = other.DeviceCount;
    InterfaceClass = other.InterfaceClass;
    std::memcpy(DevicePaths, other.DevicePaths, sizeof DevicePaths);
    std::memcpy(ProductNames, other.ProductNames, sizeof ProductNames);
    std::memcpy(VendorNames, other.VendorNames, sizeof VendorNames);
    std::memcpy(DeviceIdTexts, other.DeviceIdTexts, sizeof DeviceIdTexts);
    std::memcpy(SubKeyNames, other.SubKeyNames, sizeof SubKeyNames);
    std::memcpy(VersionNumbers, other.VersionNumbers, sizeof VersionNumbers);
    std::memcpy(VendorIds, other.VendorIds, sizeof VendorIds);
    std::memcpy(ProductIds, other.ProductIds, sizeof ProductIds);
    LibrariesReady = other.LibrariesReady;
    // The device-change registration is not shared: this object keeps its own (none for a copy).
    return *this;
}

CHidClient::~CHidClient() {
    // A watch left behind would deliver into a destroyed object: the registration ends here.
    UnRegisterNotify();
    ostrel::hid::ReleaseLibraryReference(HidLibrary);
    ostrel::hid::ReleaseLibraryReference(SetupLibrary);
}

int CHidClient::CreateDeviceTable(uint16_t vendorId, uint16_t productId, bool mouse) {
    auto cls = mouse ? platform::InterfaceClass::Mouse : platform::InterfaceClass::Hid;
    bool all = vendorId == 0 && productId == 0;
    return BuildTable(*this, cls, false, [&](const platform::HidAttributes& a) {
        return all || (a.vendorId == vendorId && a.productId == productId);
    });
}

int CHidClient::CreateDeviceTable(const SUsbId* ids, int idCount) {
    return BuildTable(
        *this, platform::InterfaceClass::Mouse, true,
        [&](const platform::HidAttributes& a) { return PairInList(ids, idCount, a); });
}

int CHidClient::CreateDeviceTable(const SUsbId* ids, int idCount, uint16_t lowestVersion,
                                  uint16_t highestVersion) {
    return BuildTable(*this, platform::InterfaceClass::Mouse, true,
                      [&](const platform::HidAttributes& a) {
                          return InRange(a.versionNumber, lowestVersion, highestVersion) &&
                                 PairInList(ids, idCount, a);
                      });
}

int CHidClient::CreateDeviceTable(const SUsbId* ids, int idCount, uint16_t lowestVersion,
                                  uint16_t highestVersion, uint16_t familyVersion) {
    return BuildTable(*this, platform::InterfaceClass::Mouse, true,
                      [&](const platform::HidAttributes& a) {
                          bool version = SameFamily(a.versionNumber, familyVersion) ||
                                         InRange(a.versionNumber, lowestVersion, highestVersion);
                          return version && PairInList(ids, idCount, a);
                      });
}

int CHidClient::CreateDeviceTable(const SUsbId* ids, int idCount, const uint16_t* versions,
                                  int versionCount) {
    return BuildTable(*this, platform::InterfaceClass::Mouse, true,
                      [&](const platform::HidAttributes& a) {
                          return VersionInList(versions, versionCount, a.versionNumber) &&
                                 PairInList(ids, idCount, a);
                      });
}

int CHidClient::CreateDeviceTable(const uint16_t* versions, int versionCount, bool hid) {
    auto cls = hid ? platform::InterfaceClass::Hid : platform::InterfaceClass::Keyboard;
    return BuildTable(*this, cls, false, [&](const platform::HidAttributes& a) {
        return VersionInList(versions, versionCount, a.versionNumber);
    });
}

const char16_t* CHidClient::Id2ProductString(DeviceHandle handle) {
    return ProductStringOf(ostrel::hid::DeviceOfHandle(handle).get());
}

const char16_t* CHidClient::Id2ManufactureString(DeviceHandle handle) {
    return ManufacturerStringOf(ostrel::hid::DeviceOfHandle(handle).get());
}

const char16_t* CHidClient::Id2String(uint16_t vendorId, uint16_t productId) {
    char text[kTextUnits];
    int n = std::snprintf(text, sizeof text, "VID=%04X, PID=%04X", vendorId, productId);
    std::fill(std::begin(g_idText), std::end(g_idText), char16_t{0});
    std::copy(text, text + std::max(n, 0), g_idText);
    return g_idText;
}

const char16_t* CHidClient::GetDevice(int index) const {
    return index >= 0 && index < DeviceCount ? DevicePaths[index] : nullptr;
}

const char16_t* CHidClient::GetDeviceName(int index) const {
    return index >= 0 && index < DeviceCount ? ProductNames[index] : nullptr;
}

const char16_t* CHidClient::GetVendorName(int index) const {
    return index >= 0 && index < DeviceCount ? VendorNames[index] : nullptr;
}

const char16_t* CHidClient::GetDeviceID(int index) const {
    return index >= 0 && index < DeviceCount ? DeviceIdTexts[index] : nullptr;
}

uint16_t CHidClient::GetDeviceVID(int index) const {
    return index >= 0 && index < DeviceCount ? VendorIds[index] : kNoValue;
}

uint16_t CHidClient::GetDevicePID(int index) const {
    return index >= 0 && index < DeviceCount ? ProductIds[index] : kNoValue;
}

uint16_t CHidClient::GetDeviceVer(int index) const {
    return index >= 0 && index < DeviceCount ? VersionNumbers[index] : kNoValue;
}

int CHidClient::GetRecognizedDevices() const {
    return DeviceCount;
}
