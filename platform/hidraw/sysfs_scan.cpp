#include "platform/hidraw/sysfs_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/hidraw/interface_path.h"
#include "platform/hidraw/report_descriptor.h"
#include "platform/text.h"

namespace platform::hidraw {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClassFolder = "class/hidraw";
constexpr std::string_view kNodePrefix = "hidraw";
constexpr std::size_t kMaxAttributeBytes = 4096;
// The kernel keeps report descriptors of at most 4096 bytes; anything longer is not one.
constexpr std::size_t kMaxDescriptorBytes = 4096;

constexpr uint16_t kGenericDesktopPage = 0x01;
constexpr uint16_t kMouseUsage = 0x02;
constexpr uint16_t kKeyboardUsage = 0x06;
constexpr unsigned kMaxUsbPort = 255;
constexpr int kHex = 16;
constexpr int kDecimal = 10;

// How long after the class folder's last change a picture of it is relied on. File systems keep
// change times of a clock tick (some milliseconds); a change within the tick of the picture might
// not move them.
constexpr int64_t kStampSettleNs = 100'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;

constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// A small sysfs attribute, trailing white space removed; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kMaxAttributeBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad())
        return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return AttributeText(text);
}

std::optional<std::vector<uint8_t>> ReadDescriptor(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(kMaxDescriptorBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad())
        return std::nullopt;
    auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxDescriptorBytes)
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::optional<uint32_t> ParseNumber(std::string_view text, int base) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<uint16_t> ParseId(std::string_view text, int base) {
    auto value = ParseNumber(text, base);
    if (!value || *value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

std::optional<uint16_t> ReadId(const fs::path& file, int base = kHex) {
    auto text = ReadAttribute(file);
    if (!text)
        return std::nullopt;
    return ParseId(*text, base);
}

std::optional<std::u16string> ReadString(const fs::path& file) {
    auto text = ReadAttribute(file);
    if (!text)
        return std::nullopt;
    return FromUtf8(*text);
}

std::map<std::string, std::string> ReadUevent(const fs::path& file) {
    auto text = ReadAttribute(file);
    if (!text)
        return {};
    return ParseUevent(*text);
}

// HID_ID=0003:0000046D:0000C077 (bus, vendor, product).
struct HidId {
    uint16_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

std::optional<HidId> ParseHidId(std::string_view text) {
    std::size_t first = text.find(':');
    std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto bus = ParseId(text.substr(0, first), kHex);
    auto vendor = ParseId(text.substr(first + 1, second - first - 1), kHex);
    auto product = ParseId(text.substr(second + 1), kHex);
    if (!bus || !vendor || !product)
        return std::nullopt;
    return HidId{*bus, *vendor, *product};
}

// USB device names are "<bus>-<port>[.<port>...]".
bool IsUsbDeviceName(std::string_view name) {
    std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size())
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// The number of the port the device is plugged into: the last element of its port path.
unsigned UsbPort(std::string_view name) {
    std::size_t cut = name.find_last_of("-.");
    auto port = ParseNumber(name.substr(cut + 1), kDecimal);
    if (!port || *port > kMaxUsbPort)
        return 0;
    return *port;
}

std::string Hex8(uint32_t value) {
    constexpr std::size_t kDigits = 8;
    return HexDigitsAscii(value, kDigits);
}

uint32_t Fnv1a(std::string_view text) {
    uint32_t hash = kFnvOffset;
    for (char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace

// What one node contributes to every one of its interfaces.
struct NodeFacts {
    std::string node;
    HidAttributes attributes;
    std::optional<std::u16string> product;
    std::optional<std::u16string> manufacturer;
    std::optional<uint8_t> interfaceNumber;
    unsigned port = 0;
    std::string location;
    // Devices without a USB parent: the key that names the device (its unique id, else the HID
    // device's sysfs name) and the bus, from which the location is made once every node is known.
    bool onUsb = false;
    std::string deviceKey;
    uint16_t hidBus = 0;
    std::string hidName;  // "0005:046D:B01A.0007"
    std::vector<uint8_t> descriptor;
    std::vector<TopLevelCollection> collections;
};

namespace {

// Fills the facts from the USB device above the HID device; false when there is none.
bool ReadUsbParent(const fs::path& hidDir, NodeFacts& facts) {
    fs::path usbInterface = hidDir.parent_path();
    fs::path usbDevice = usbInterface.parent_path();
    auto number = ReadId(usbInterface / "bInterfaceNumber");
    std::string name = usbDevice.filename().string();
    if (!number || *number > 0xFF || !IsUsbDeviceName(name))
        return false;
    auto vendor = ReadId(usbDevice / "idVendor");
    auto product = ReadId(usbDevice / "idProduct");
    if (!vendor || !product)
        return false;
    facts.attributes = {*vendor, *product, ReadId(usbDevice / "bcdDevice").value_or(0)};
    facts.product = ReadString(usbDevice / "product");
    facts.manufacturer = ReadString(usbDevice / "manufacturer");
    auto interfaces = ReadId(usbDevice / "bNumInterfaces", kDecimal);
    if (interfaces && *interfaces > 1)
        facts.interfaceNumber = static_cast<uint8_t>(*number);
    facts.port = UsbPort(name);
    facts.location = name;
    facts.onUsb = true;
    return true;
}

// The version of a HID device that is not on USB: its input device's id/version, when it has one.
uint16_t InputDeviceVersion(const fs::path& hidDir) {
    std::error_code ec;
    std::vector<fs::path> inputs;
    for (fs::directory_iterator it(hidDir / "input", ec), end; !ec && it != end; it.increment(ec)) {
        inputs.push_back(it->path());
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        if (auto version = ReadId(input / "id" / "version"))
            return *version;
    }
    return 0;
}

bool ReadOtherParent(const fs::path& hidDir, const std::map<std::string, std::string>& uevent,
                     NodeFacts& facts) {
    auto idText = uevent.find("HID_ID");
    if (idText == uevent.end())
        return false;
    auto id = ParseHidId(idText->second);
    if (!id)
        return false;
    facts.attributes = {id->vendorId, id->productId, InputDeviceVersion(hidDir)};
    if (auto name = uevent.find("HID_NAME"); name != uevent.end()) {
        facts.product = FromUtf8(name->second);
    }
    // The unique id (a Bluetooth address) keeps the path across reconnections; without one the
    // HID device's own name keeps paths of different devices apart.
    auto uniq = uevent.find("HID_UNIQ");
    facts.deviceKey =
        (uniq != uevent.end() && !uniq->second.empty()) ? uniq->second : hidDir.filename().string();
    facts.hidBus = id->bus;
    return true;
}

// The sequence number that the kernel gives each HID device it creates ("0005:046D:B01A.0007").
uint32_t HidSequence(const std::string& hidName) {
    std::size_t dot = hidName.rfind('.');
    if (dot == std::string::npos)
        return 0;
    return ParseNumber(std::string_view(hidName).substr(dot + 1), kHex).value_or(0);
}

// The location of a device without a USB parent: its bus and a hash of its key and its report
// descriptor. One Bluetooth device can carry several HID devices (one per HID service) with the
// same ids and unique id; their descriptors tell them apart whatever order they come back in.
// Devices alike even in their descriptors are told apart by their order of creation.
std::string OtherLocation(const NodeFacts& facts, std::size_t twinIndex) {
    std::string key = facts.deviceKey;
    key.push_back('\0');
    key.append(facts.descriptor.begin(), facts.descriptor.end());
    if (twinIndex > 0) {
        key.push_back('\0');
        key += std::to_string(twinIndex);
    }
    return Hex8(facts.hidBus).substr(4) + "&" + Hex8(Fnv1a(key));
}

bool SameDevice(const NodeFacts& a, const NodeFacts& b) {
    return a.hidBus == b.hidBus && a.attributes.vendorId == b.attributes.vendorId &&
           a.attributes.productId == b.attributes.productId && a.deviceKey == b.deviceKey &&
           a.descriptor == b.descriptor;
}

// Gives every node without a USB parent its location; twins (same ids, key and descriptor) are
// numbered in the order the kernel created them.
void SettleOtherLocations(std::vector<NodeFacts>& nodes) {
    for (NodeFacts& facts : nodes) {
        if (facts.onUsb)
            continue;
        std::size_t twinIndex = 0;
        for (const NodeFacts& other : nodes) {
            if (&other == &facts || other.onUsb || !SameDevice(facts, other))
                continue;
            std::uint32_t mine = HidSequence(facts.hidName);
            std::uint32_t theirs = HidSequence(other.hidName);
            if (theirs < mine || (theirs == mine && other.hidName < facts.hidName))
                ++twinIndex;
        }
        facts.location = OtherLocation(facts, twinIndex);
    }
}

void AddInterfaces(const NodeFacts& facts, std::vector<InterfaceRecord>& out) {
    const std::vector<TopLevelCollection>& collections = facts.collections;
    bool usesIds = std::any_of(collections.begin(), collections.end(),
                               [](const TopLevelCollection& c) { return !c.reportIds.empty(); });
    for (std::size_t i = 0; i < collections.size(); ++i) {
        PathParts parts;
        parts.vendorId = facts.attributes.vendorId;
        parts.productId = facts.attributes.productId;
        parts.interfaceNumber = facts.interfaceNumber;
        parts.collectionCount = static_cast<unsigned>(collections.size());
        parts.collectionIndex = static_cast<unsigned>(i);
        parts.port = facts.port;
        parts.location = facts.location;
        InterfaceRecord record;
        record.base = PathBase(parts);
        if (record.base.size() + ClassSuffix(InterfaceClass::Hid).size() > kMaxPathUnits)
            continue;
        record.node = facts.node;
        record.attributes = facts.attributes;
        record.product = facts.product;
        record.manufacturer = facts.manufacturer;
        record.caps = {collections[i].usagePage, collections[i].usage};
        record.reportIds = collections[i].reportIds;
        record.nodeUsesReportIds = usesIds;
        out.push_back(std::move(record));
    }
}

// Nothing when the node gave nothing (gone, unreadable or faulty).
std::optional<NodeFacts> ScanNode(const fs::path& classEntry) {
    std::error_code ec;
    fs::path nodeDir = fs::canonical(classEntry, ec);
    if (ec || nodeDir.parent_path().filename() != kNodePrefix)
        return std::nullopt;
    fs::path hidDir = nodeDir.parent_path().parent_path();
    auto descriptor = ReadDescriptor(hidDir / "report_descriptor");
    if (!descriptor)
        return std::nullopt;
    NodeFacts facts;
    facts.collections = ParseTopLevelCollections(*descriptor);
    if (facts.collections.empty())
        return std::nullopt;
    facts.node = classEntry.filename().string();
    facts.hidName = hidDir.filename().string();
    auto uevent = ReadUevent(hidDir / "uevent");
    if (!ReadUsbParent(hidDir, facts) && !ReadOtherParent(hidDir, uevent, facts))
        return std::nullopt;
    facts.descriptor = std::move(*descriptor);
    return facts;
}

// "hidraw10" after "hidraw9".
std::optional<uint32_t> NodeNumber(const std::string& name) {
    if (name.rfind(kNodePrefix, 0) != 0)
        return std::nullopt;
    return ParseNumber(std::string_view(name).substr(kNodePrefix.size()), kDecimal);
}

}  // namespace

bool InterfaceRecord::InClass(InterfaceClass cls) const {
    switch (cls) {
        case InterfaceClass::Hid:
            return true;
        case InterfaceClass::Mouse:
            return caps.usagePage == kGenericDesktopPage && caps.usage == kMouseUsage;
        case InterfaceClass::Keyboard:
            return caps.usagePage == kGenericDesktopPage && caps.usage == kKeyboardUsage;
    }
    return false;
}

std::u16string InterfaceRecord::Path(InterfaceClass cls) const {
    return base + ClassSuffix(cls);
}

namespace {

int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

// Closes the directory stream at the end of the scope.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::optional<FolderStamp> StampClassFolder(const Roots& roots) {
    const std::string folder = (roots.sys / kClassFolder).string();
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return std::nullopt;
    FolderStamp stamp;
    struct stat info {};
    if (fstat(dirfd(dir.get()), &info) != 0)
        return std::nullopt;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    // Making or removing an entry moves the modification time.
    stamp.settled = Nanoseconds(now) - stamp.modifiedNs > kStampSettleNs;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (NodeNumber(entry->d_name))
            stamp.entries.emplace_back(entry->d_name, static_cast<uint64_t>(entry->d_ino));
    }
    if (errno != 0)
        return std::nullopt;
    return stamp;
}

std::optional<std::vector<NodeLink>> ListNodes(const Roots& roots) {
    fs::path folder = roots.sys / kClassFolder;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        if (ec)
            return std::nullopt;
        return std::vector<NodeLink>{};
    }
    std::vector<NodeLink> nodes;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        auto number = NodeNumber(it->path().filename().string());
        if (!number)
            continue;
        std::error_code linkError;
        fs::path target = fs::read_symlink(it->path(), linkError);
        nodes.push_back({*number, it->path(), linkError ? fs::path{} : target});
    }
    if (ec)
        return std::nullopt;
    std::sort(nodes.begin(), nodes.end(),
              [](const NodeLink& a, const NodeLink& b) { return a.number < b.number; });
    return nodes;
}

NodeScan ScanNodes(const std::vector<NodeLink>& nodes) {
    KeptNodeFacts none;
    return ScanNodes(nodes, none);
}

NodeScan ScanNodes(const std::vector<NodeLink>& nodes, KeptNodeFacts& kept) {
    NodeScan scan;
    std::vector<NodeFacts> found;
    KeptNodeFacts read;
    for (const NodeLink& node : nodes) {
        auto key = std::make_pair(node.entry.string(), node.target.string());
        if (const auto known = kept.find(key); known != kept.end()) {
            found.push_back(*known->second);
            read.emplace(std::move(key), known->second);
            continue;
        }
        std::optional<NodeFacts> facts = ScanNode(node.entry);
        if (!facts) {
            scan.complete = false;
            continue;
        }
        read.emplace(std::move(key), std::make_shared<const NodeFacts>(*facts));
        found.push_back(std::move(*facts));
    }
    SettleOtherLocations(found);
    for (const NodeFacts& facts : found) AddInterfaces(facts, scan.records);
    kept = std::move(read);
    return scan;
}

std::optional<std::vector<InterfaceRecord>> ScanInterfaces(const Roots& roots) {
    auto nodes = ListNodes(roots);
    if (!nodes)
        return std::nullopt;
    return ScanNodes(*nodes).records;
}

std::string AttributeText(std::string_view raw) {
    std::string text(raw.substr(0, kMaxAttributeBytes));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

std::optional<uint16_t> ParseIdAttribute(std::string_view text, int base) {
    return ParseId(text, base);
}

std::map<std::string, std::string> ParseUevent(std::string_view text) {
    std::map<std::string, std::string> values;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        values.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    return values;
}

std::optional<HidIdValue> ParseHidIdValue(std::string_view text) {
    auto id = ParseHidId(text);
    if (!id)
        return std::nullopt;
    return HidIdValue{id->bus, id->vendorId, id->productId};
}

}  // namespace platform::hidraw
