// What sysfs tells about the hidraw nodes, without opening any of them: one record per top-level
// collection of each node, with its path, attributes, strings and usages.
//
// Layout read (a USB device; the class entry is a symbolic link into the device tree):
//   <sys>/class/hidraw/hidraw3 ->
//   ../../devices/.../usb1/1-2/1-2:1.1/0003:046D:C077.0004/hidraw/hidraw3
//   .../1-2                       the USB device: idVendor, idProduct, bcdDevice, manufacturer,
//                                 product, bNumInterfaces
//   .../1-2/1-2:1.1               the USB interface: bInterfaceNumber
//   .../0003:046D:C077.0004       the HID device: uevent (HID_ID, HID_NAME, HID_UNIQ),
//                                 report_descriptor, input/inputN/id/version
// A HID device whose parent is not a USB interface (Bluetooth, uhid, a device behind a receiver)
// takes its ids from HID_ID, its product string from HID_NAME and its version from its input
// device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_bus.h"

namespace platform::hidraw {

struct Roots {
    std::filesystem::path sys{"/sys"};
    std::filesystem::path dev{"/dev"};
};

struct InterfaceRecord {
    std::u16string base;  // the path without its class part
    std::string node;     // "hidraw3"
    HidAttributes attributes;
    std::optional<std::u16string> product;
    std::optional<std::u16string> manufacturer;
    HidCaps caps;
    std::vector<uint8_t> reportIds;  // of this collection
    bool nodeUsesReportIds = false;  // any collection of the node numbers its reports

    bool InClass(InterfaceClass cls) const;
    std::u16string Path(InterfaceClass cls) const;
};

// A hidraw class entry and where it points. A device that re-enumerates comes back as a new HID
// device (its sysfs name carries a new sequence number), so an unchanged list of links means
// unchanged nodes.
struct NodeLink {
    uint32_t number = 0;  // N of hidrawN
    std::filesystem::path entry;
    std::filesystem::path target;
    friend bool operator==(const NodeLink&, const NodeLink&) = default;
};

// The class entries in the order of their numbers. Empty when there is no hidraw class folder (no
// hidraw device has been seen since boot); nothing when the folder exists but cannot be read.
std::optional<std::vector<NodeLink>> ListNodes(const Roots& roots);

// A cheap picture of the class folder, taken with one directory read: the names and inode numbers
// of its entries and the folder's own change times. sysfs never gives a new entry the inode
// number of a removed one, and other file systems (the test trees) move the folder's change times
// on every link made or removed; so while the picture is unchanged, so are the links. A picture
// taken too soon after the folder's last change (the times are coarse) is not relied on: `settled`
// is false then and the links must be compared.
struct FolderStamp {
    std::vector<std::pair<std::string, uint64_t>> entries;  // name, inode number
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool settled = false;
    // Two pictures show the same folder (the settling is not compared).
    bool SameFolder(const FolderStamp& other) const {
        return entries == other.entries && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs;
    }
};
// Nothing when the folder is missing or cannot be read.
std::optional<FolderStamp> StampClassFolder(const Roots& roots);

// The interfaces of the nodes, collections in descriptor order. Nodes that vanish during the
// scan, or whose descriptor is unreadable or faulty, are left out (and the scan is incomplete).
struct NodeScan {
    std::vector<InterfaceRecord> records;
    bool complete = true;
};
NodeScan ScanNodes(const std::vector<NodeLink>& nodes);

// What a scan read of one node (attributes, strings, descriptor), before the locations of devices
// without a USB parent are settled among all nodes.
struct NodeFacts;
// The facts of the last scan by class link (entry and target). A device is the same device while
// its link is: one that re-enumerates comes back as a new HID device, under a new target.
using KeptNodeFacts =
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const NodeFacts>>;
// The same scan, reading only the nodes whose link is not kept: a node plugged in among many
// costs the reading of that node. `kept` then holds the facts of this scan.
NodeScan ScanNodes(const std::vector<NodeLink>& nodes, KeptNodeFacts& kept);

// ListNodes and ScanNodes in one.
std::optional<std::vector<InterfaceRecord>> ScanInterfaces(const Roots& roots);

// The readers of attribute contents, on the bytes as a file gives them (for tests and fuzzing).
// An attribute's text: at most the first 4096 bytes, trailing line ends, blanks and zeros removed.
std::string AttributeText(std::string_view raw);
// A number attribute in base 16 (ids, bcdDevice) or 10 (bNumInterfaces); nothing when it is no
// number or above 0xFFFF.
std::optional<uint16_t> ParseIdAttribute(std::string_view text, int base);
// The KEY=value lines of a uevent file (a line without '=' is skipped; the first of a repeated key
// counts).
std::map<std::string, std::string> ParseUevent(std::string_view text);
// HID_ID's value "bus:vendor:product" in hexadecimal.
struct HidIdValue {
    uint16_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};
std::optional<HidIdValue> ParseHidIdValue(std::string_view text);

}  // namespace platform::hidraw
