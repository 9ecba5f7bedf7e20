// The table listing, the partner product's device descriptions in the udev hardware database, and
// the vendor family check of CHidClient.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "hid/hid_client_internal.h"
#include "hid/hid_config.h"
#include "hid/hid_hwdb_file.h"
#include "platform/text.h"

namespace ostrel::hid {
namespace {

constexpr char16_t kPathSeparator = u'#';
constexpr char16_t kInstanceSeparator = u'&';
constexpr char16_t kNotOnUsb = u'0';

}  // namespace

std::optional<std::u16string> InstanceOfPath(std::u16string_view path, bool usbDevice) {
    std::size_t first = path.find(kPathSeparator);
    if (first == std::u16string_view::npos)
        return std::nullopt;
    std::size_t second = path.find(kPathSeparator, first + 1);
    if (second == std::u16string_view::npos)
        return std::nullopt;
    std::size_t third = path.find(kPathSeparator, second + 1);
    std::u16string_view instance =
        path.substr(second + 1, third == std::u16string_view::npos ? std::u16string_view::npos
                                                                   : third - second - 1);
    if (instance.empty())
        return std::nullopt;
    if (!usbDevice)
        return std::u16string(instance);
    // "2&1-2&0000": port, location, collection. One USB device: port and location.
    if (instance.front() == kNotOnUsb)
        return std::nullopt;
    std::size_t last = instance.rfind(kInstanceSeparator);
    if (last == std::u16string_view::npos || last == 0)
        return std::nullopt;
    return std::u16string(instance.substr(0, last));
}

}  // namespace ostrel::hid

namespace {

constexpr const char16_t* kListCaption = u"HID DEVICE LIST";
constexpr const char16_t* kNoSelection = u"No Slection";
// The most characters a listing shows; a longer one ends after the last whole line that fits.
constexpr std::size_t kMaxListingUnits = 16383;

enum ListingKind { kAllSections = 0, kPaths = 1, kProducts = 2, kIds = 3, kBlocks = 4 };

std::u16string Text(const char16_t* text, std::size_t capacity) {
    return std::u16string(text, platform::BoundedLength(text, capacity));
}

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string PathsSection(const CHidClient& t) {
    std::u16string s = u"All Hid Interface:\n";
    for (int i = 0; i < t.DeviceCount; ++i)
        s += Text(t.DevicePaths[i], CHidClient::kPathUnits) + u"\n";
    return s;
}

std::u16string ProductsSection(const CHidClient& t) {
    std::u16string s = u"All Hid Device:\n";
    for (int i = 0; i < t.DeviceCount; ++i)
        s += Text(t.ProductNames[i], CHidClient::kTextUnits) + u"\n";
    return s;
}

std::u16string IdsSection(const CHidClient& t) {
    std::u16string s;
    for (int i = 0; i < t.DeviceCount; ++i)
        s += u"Device: " + Text(t.DeviceIdTexts[i], CHidClient::kTextUnits) + u"\n";
    return s;
}

std::u16string BlocksSection(const CHidClient& t) {
    std::u16string s;
    for (int i = 0; i < t.DeviceCount; ++i) {
        char index[16];
        std::snprintf(index, sizeof index, "%d", i);
        char version[8];
        std::snprintf(version, sizeof version, "%x", t.VersionNumbers[i]);
        // Appended piece by piece: a chain of + starting with a literal makes GCC 12 at -O3
        // warn of an overlapping copy that cannot happen (-Wrestrict), which fails the build.
        s += u"[";
        s += Ascii(index);
        s += u"] Device: ";
        s += Text(t.DeviceIdTexts[i], CHidClient::kTextUnits);
        s += u"\n      Product=";
        s += Text(t.ProductNames[i], CHidClient::kTextUnits);
        s += u"\n      Manufacture=";
        s += Text(t.VendorNames[i], CHidClient::kTextUnits);
        s += u"\n      VersionNumber=";
        s += Ascii(version);
        s += u"\n";
    }
    return s;
}

std::u16string Listing(const CHidClient& t, int kind) {
    switch (kind) {
        case kAllSections:
            return PathsSection(t) + ProductsSection(t) + IdsSection(t);
        case kPaths:
            return PathsSection(t);
        case kProducts:
            return ProductsSection(t);
        case kIds:
            return IdsSection(t);
        case kBlocks:
            return BlocksSection(t);
        default:
            return kNoSelection;
    }
}

// Cut after the last whole line that fits.
void CutToLimit(std::u16string& text) {
    if (text.size() <= kMaxListingUnits)
        return;
    std::size_t lineEnd = text.rfind(u'\n', kMaxListingUnits - 1);
    text.resize(lineEnd == std::u16string::npos ? kMaxListingUnits : lineEnd + 1);
}

// ---- Device descriptions ----

constexpr const char* kHwdbFolder = "etc/udev/hwdb.d";
constexpr const char* kUsbHwdbFile = "70-ostrel-corvane-usb.hwdb";
constexpr const char* kHidHwdbFile = "70-ostrel-corvane-hid.hwdb";
constexpr std::size_t kMaxInstanceUnits = CHidClient::kTextUnits - 1;
constexpr uint16_t kUsbBus = 0x0003;

// The present instances of the partner product, in enumeration order, each once.
std::vector<std::u16string> PartnerInstances(CHidClient& table, bool usbDevice) {
    std::vector<std::u16string> names;
    platform::HidBus* bus = ostrel::hid::BusOf(table.SetupLibrary);
    if (bus == nullptr)
        return names;
    auto paths = bus->ListInterfaces(platform::InterfaceClass::Hid);
    if (!paths)
        return names;
    for (const std::u16string& path : *paths) {
        auto device = bus->Open(path, platform::OpenMode::Query);
        platform::HidAttributes a;
        if (!device || !device->GetAttributes(a))
            continue;
        if (a.vendorId != ostrel::hid::kPartnerVendorId ||
            a.productId != ostrel::hid::kPartnerProductId)
            continue;
        auto name = ostrel::hid::InstanceOfPath(path, usbDevice);
        if (!name || std::find(names.begin(), names.end(), *name) != names.end())
            continue;
        // As the enumeration of instance keys ends at a name that does not fit.
        if (name->size() > kMaxInstanceUnits)
            break;
        names.push_back(*name);
        if (names.size() == static_cast<std::size_t>(CHidClient::kMaxDevices))
            break;
    }
    return names;
}

std::string HwdbEntry(bool usbDevice) {
    char match[64];
    if (usbDevice) {
        std::snprintf(match, sizeof match, "usb:v%04Xp%04X*", ostrel::hid::kPartnerVendorId,
                      ostrel::hid::kPartnerProductId);
    } else {
        std::snprintf(match, sizeof match, "hid:b%04Xg*v%08Xp%08X*", kUsbBus,
                      ostrel::hid::kPartnerVendorId, ostrel::hid::kPartnerProductId);
    }
    return std::string(
               "# The partner product's descriptions, written by libostrelhid.\n"
               "# In effect after: systemd-hwdb update; udevadm trigger (as root)\n") +
           match + "\n ID_VENDOR_FROM_DATABASE=" + ostrel::hid::kPartnerManufacturer +
           "\n ID_MODEL_FROM_DATABASE=" + ostrel::hid::kPartnerDescription + "\n";
}

// Written whole and atomically as a file of its own (the old entry stays when the write fails, a
// symbolic link in its place is never followed); false on any failure.
bool WriteHwdb(const std::filesystem::path& root, bool usbDevice) {
    std::error_code error;
    std::filesystem::path folder = root / kHwdbFolder;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    return ostrel::hid::WriteEntryFile(folder.string(), usbDevice ? kUsbHwdbFile : kHidHwdbFile,
                                       HwdbEntry(usbDevice));
}

}  // namespace

void CHidClient::ShowCurrentTable(int kind) {
    try {
        std::u16string text = Listing(*this, kind);
        CutToLimit(text);
        ostrel::hid::ShowMessage(text, kListCaption);
    } catch (...) {
        // No memory for the listing: nothing is shown.
    }
}

int CHidClient::ModifyDeviceRegistry(int branch) {
    const bool usbDevice = branch == 0;
    try {
        std::vector<std::u16string> names = PartnerInstances(*this, usbDevice);
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::fill(std::begin(SubKeyNames[i]), std::end(SubKeyNames[i]), char16_t{0});
            std::copy(names[i].begin(), names[i].end(), SubKeyNames[i]);
        }
        if (names.empty())
            return 0;
        // A failed write is not reported: the result tells that instances were found.
        if (auto root = platform::DescriptionRoot())
            WriteHwdb(*root, usbDevice);
        return 1;
    } catch (...) {
        return 0;
    }
}

int CHidClient::IsVelmorProduct(uint16_t vendorId, uint16_t productId) {
    (void)productId;
    const auto& ids = ostrel::hid::kVelmorVendorIds;
    return std::find(ids.begin(), ids.end(), vendorId) != ids.end() ? 1 : 0;
}
