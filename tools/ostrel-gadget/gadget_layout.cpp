/*
 * Turns the emulator configuration into the USB interfaces the gadget presents. For each interface
 * it writes a HID report descriptor from the roles of its collections and records which feature
 * and input report ids each collection owns. MakeGadgetLayout groups the configured collections by
 * interface number, decides whether the interface needs report ids, and calls AddCollection for
 * each collection in configuration order. Items collects the descriptor bytes, and PlainIds hands
 * out input report ids to the plain collections of one interface. The lookup functions search the
 * finished layout to route control requests and input reports to the collection that serves them.
 */
#include "tools/ostrel-gadget/gadget_layout.h"

#include <algorithm>
#include <map>

#include "emulator/chip_family.h"

namespace gadget {
namespace {

// Short items of the HID report descriptor grammar.
constexpr uint8_t kUsagePage1 = 0x05;
constexpr uint8_t kUsagePage2 = 0x06;
constexpr uint8_t kUsage1 = 0x09;
constexpr uint8_t kUsage2 = 0x0A;
constexpr uint8_t kUsageMinimum = 0x19;
constexpr uint8_t kUsageMaximum = 0x29;
constexpr uint8_t kCollection = 0xA1;
constexpr uint8_t kEndCollection = 0xC0;
constexpr uint8_t kLogicalMinimum = 0x15;
constexpr uint8_t kLogicalMaximum1 = 0x25;
constexpr uint8_t kLogicalMaximum2 = 0x26;
constexpr uint8_t kReportSize = 0x75;
constexpr uint8_t kReportCount1 = 0x95;
constexpr uint8_t kReportCount2 = 0x96;
constexpr uint8_t kReportId = 0x85;
constexpr uint8_t kInput = 0x81;
constexpr uint8_t kFeature = 0xB1;
constexpr uint8_t kApplication = 0x01;
constexpr uint8_t kPhysical = 0x00;
constexpr uint8_t kDataVariableAbsolute = 0x02;
constexpr uint8_t kDataVariableRelative = 0x06;
constexpr uint8_t kConstant = 0x03;
constexpr uint16_t kVendorPage = 0xFF00;
constexpr uint16_t kGenericDesktop = 0x0001;
constexpr uint16_t kButtonPage = 0x0009;
constexpr uint8_t kPointer = 0x01;
constexpr uint8_t kX = 0x30;
constexpr uint8_t kY = 0x31;
constexpr uint8_t kMouseButtons = 3;
constexpr uint8_t kByteBits = 8;
constexpr uint8_t kFirstLargeId = 0x04;
constexpr uint8_t kLastLargeId = 0x0B;
constexpr int kMaxReportId = 0xFF;
constexpr uint8_t kOneByte = 1;

// Appends short items with little-endian data and uses the 1-byte form whenever the value fits:
// UsagePage(0xFF00) writes 06 00 FF, while UsagePage(1) writes 05 01.
class Items {
  public:
    void Add(uint8_t item) { bytes_.push_back(item); }
    void Add(uint8_t item, uint8_t value) { bytes_.insert(bytes_.end(), {item, value}); }
    void Add16(uint8_t item, uint16_t value) {
        bytes_.insert(bytes_.end(),
                      {item, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
    }
    void UsagePage(uint16_t page) {
        if (page <= 0xFF)
            Add(kUsagePage1, static_cast<uint8_t>(page));
        else
            Add16(kUsagePage2, page);
    }
    void Usage(uint16_t usage) {
        if (usage <= 0xFF)
            Add(kUsage1, static_cast<uint8_t>(usage));
        else
            Add16(kUsage2, usage);
    }
    // Declares 8-bit fields from 0 to 255; the maximum takes the 2-byte form because a single byte
    // 0xFF would read as the signed value -1.
    void ByteRange() {
        Add(kLogicalMinimum, 0);
        Add16(kLogicalMaximum2, 0x00FF);
        Add(kReportSize, kByteBits);
    }
    // Report counts above 255 take the 2-byte form.
    void Count(std::size_t count) {
        if (count <= 0xFF)
            Add(kReportCount1, static_cast<uint8_t>(count));
        else
            Add16(kReportCount2, static_cast<uint16_t>(count));
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

void OpenCollection(Items& items, const platform::HidCaps& caps) {
    items.UsagePage(caps.usagePage);
    items.Usage(caps.usage);
    items.Add(kCollection, kApplication);
}

// Three buttons and a relative X and Y, as a plain mouse reports them.
void MousePointer(Items& items) {
    items.Usage(kPointer);
    items.Add(kCollection, kPhysical);
    items.UsagePage(kButtonPage);
    items.Add(kUsageMinimum, 1);
    items.Add(kUsageMaximum, kMouseButtons);
    items.Add(kLogicalMinimum, 0);
    items.Add(kLogicalMaximum1, 1);
    items.Add(kReportCount1, kMouseButtons);
    items.Add(kReportSize, 1);
    items.Add(kInput, kDataVariableAbsolute);
    items.Add(kReportCount1, 1);
    // Pads the three button bits to a whole byte with 5 constant bits.
    items.Add(kReportSize, kByteBits - kMouseButtons);
    items.Add(kInput, kConstant);
    items.UsagePage(kGenericDesktop);
    items.Usage(kX);
    items.Usage(kY);
    items.Add(kLogicalMinimum, 0x81);  // -127
    items.Add(kLogicalMaximum1, 0x7F);
    items.Add(kReportSize, kByteBits);
    items.Add(kReportCount1, 2);
    items.Add(kInput, kDataVariableRelative);
    items.Add(kEndCollection);
}

// `length` includes the id byte, so the count is length - 1 data bytes: a 9-byte command report
// declares 8. An id of 0 writes no Report ID item.
void FeatureReport(Items& items, uint8_t id, std::size_t length) {
    if (id != 0)
        items.Add(kReportId, id);
    items.Usage(1);
    items.Count(length - 1);
    items.Add(kFeature, kDataVariableAbsolute);
}

bool IsMouse(const platform::HidCaps& caps) {
    constexpr uint16_t kMouseUsage = 0x0002;
    return caps.usagePage == kGenericDesktop && caps.usage == kMouseUsage;
}

// Ids for the input reports of plain collections: from 1 up, never one of the large reports.
class PlainIds {
  public:
    // Yields 1, 2, 3, skips 4 through 11, then continues from 12 up to 255, and gives nothing once
    // past 255.
    std::optional<uint8_t> Next() {
        while (next_ <= kMaxReportId) {
            const int id = next_++;
            if (id < kFirstLargeId || id > kLastLargeId)
                return static_cast<uint8_t>(id);
        }
        return std::nullopt;
    }

  private:
    int next_ = 1;
};

// Adds one collection to the interface's descriptor; false when it cannot be presented.
bool AddCollection(Items& items, const emulator::InterfaceSpec& spec, std::size_t index,
                   uint16_t chipId, bool withIds, PlainIds& plainIds, UsbInterface& usb) {
    CollectionReports reports;
    reports.index = index;
    // Every collection is an application collection with the controller's usage page and usage.
    OpenCollection(items, spec.caps);
    if (spec.role == emulator::InterfaceRole::Command) {
        // A mouse's command collection also gets a pointer input report before its feature report.
        if (IsMouse(spec.caps))
            MousePointer(items);
        items.UsagePage(kVendorPage);
        items.ByteRange();
        FeatureReport(items, 0, kCommandReportBytes + 1);
        reports.featureIds.push_back(0);
        reports.lengths.push_back(kCommandReportBytes + 1);
    } else if (spec.role == emulator::InterfaceRole::LargeReport) {
        items.UsagePage(kVendorPage);
        items.ByteRange();
        for (int id = kFirstLargeId; id <= kLastLargeId; ++id) {
            const auto lengths = emulator::LargeReportLengths(chipId, static_cast<uint8_t>(id));
            const std::size_t length = std::max(lengths.get, lengths.set);
            // A length below 2 leaves no data byte after the id, so that id is not declared.
            if (length < 2)
                continue;
            FeatureReport(items, static_cast<uint8_t>(id), length);
            reports.featureIds.push_back(static_cast<uint8_t>(id));
            reports.lengths.push_back(length);
        }
    } else {
        const auto id = plainIds.Next();
        if (!id)
            return false;
        // Without report ids the input report has no id item and is recorded as id 0, though an id
        // is still taken from plainIds.
        if (withIds)
            items.Add(kReportId, *id);
        items.UsagePage(kVendorPage);
        items.Usage(1);
        items.ByteRange();
        items.Add(kReportCount1, kOneByte);
        items.Add(kInput, kDataVariableAbsolute);
        reports.inputIds.push_back(withIds ? *id : 0);
    }
    items.Add(kEndCollection);
    usb.collections.push_back(std::move(reports));
    return true;
}

}  // namespace

std::optional<GadgetLayout> MakeGadgetLayout(const emulator::Config& config) {
    std::map<uint8_t, std::vector<std::size_t>> byInterface;
    // std::map keeps interface numbers in ascending order, so interfaces are built and checked in
    // that order.
    for (std::size_t i = 0; i < config.layout.size(); ++i)
        byInterface[config.layout[i].usbInterface].push_back(i);
    if (byInterface.empty())
        return std::nullopt;
    GadgetLayout layout;
    uint8_t expected = 0;
    for (const auto& [number, indices] : byInterface) {
        // Numbers must run 0, 1, 2 and so on without gaps: {0, 2} fails at 2.
        if (number != expected++)
            return std::nullopt;
        UsbInterface usb;
        usb.number = number;
        // One collection needs no report ids (the command report has none); several do.
        bool commandHere = false;
        bool largeHere = false;
        for (std::size_t index : indices) {
            commandHere |= config.layout[index].role == emulator::InterfaceRole::Command;
            largeHere |= config.layout[index].role == emulator::InterfaceRole::LargeReport;
        }
        // A lone command or plain collection needs no ids; a large-report collection always does,
        // since its feature reports are told apart by id.
        usb.usesReportIds = indices.size() > 1 || largeHere;
        // The command report has no id, so it cannot share an interface that uses ids.
        if (commandHere && usb.usesReportIds)
            return std::nullopt;
        Items items;
        PlainIds plainIds;
        for (std::size_t index : indices) {
            if (!AddCollection(items, config.layout[index], index, config.chipId, usb.usesReportIds,
                               plainIds, usb))
                return std::nullopt;
        }
        usb.reportDescriptor = std::move(items.Bytes());
        layout.interfaces.push_back(std::move(usb));
    }
    return layout;
}

const UsbInterface* FindInterface(const GadgetLayout& layout, uint16_t number) {
    for (const UsbInterface& usb : layout.interfaces) {
        if (usb.number == number)
            return &usb;
    }
    return nullptr;
}

const CollectionReports* FeatureOwner(const UsbInterface& usb, uint8_t reportId) {
    for (const CollectionReports& collection : usb.collections) {
        // The first collection that declares the id wins; a DeclaredLength of 0 means not
        // declared, and declared lengths are at least 2.
        if (DeclaredLength(collection, reportId) != 0)
            return &collection;
    }
    return nullptr;
}

std::size_t DeclaredLength(const CollectionReports& collection, uint8_t reportId) {
    for (std::size_t i = 0; i < collection.featureIds.size(); ++i) {
        if (collection.featureIds[i] == reportId)
            return collection.lengths[i];
    }
    return 0;
}

const UsbInterface* InterfaceOfCollection(const GadgetLayout& layout, std::size_t index) {
    for (const UsbInterface& usb : layout.interfaces) {
        for (const CollectionReports& collection : usb.collections) {
            if (collection.index == index)
                return &usb;
        }
    }
    return nullptr;
}

std::optional<std::vector<uint8_t>> InputReportOnWire(const UsbInterface& usb,
                                                      std::vector<uint8_t> report) {
    if (report.empty())
        return std::nullopt;
    // Drops byte 0, which is the id 0 here: [0, 0x12] goes out as [0x12]. With report ids the
    // report goes out whole.
    if (!usb.usesReportIds)
        report.erase(report.begin());
    return report;
}

}  // namespace gadget
