// What the virtual controller looks like as a USB device: its USB interfaces (one per "mi_NN"),
// each with the HID report descriptor of its top-level collections, and which collection of the
// controller answers a report of a given id on a given interface.
//
// The controller itself knows only its collections (usage page and usage) and its large
// reports; the descriptors are made here so that the kernel's HID driver finds exactly those
// collections, in the controller's order, with the reports the controller serves:
//   - the command collection: no report ids, an 8-byte feature report (9 with the id byte 0);
//   - the large-report collection: one feature report per large report id the chip has, with
//     the longer of its two lengths;
//   - every other collection: one 1-byte input report with an id of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/virtual_controller.h"

namespace gadget {

// The command report without its id byte.
inline constexpr std::size_t kCommandReportBytes = 8;

struct CollectionReports {
    std::size_t index = 0;             // the collection's index in the controller's layout
    std::vector<uint8_t> featureIds;   // feature reports declared in it (0: no report ids)
    std::vector<std::size_t> lengths;  // the whole length of each, id byte included
    std::vector<uint8_t> inputIds;
};

struct UsbInterface {
    uint8_t number = 0;                     // bInterfaceNumber, the "mi_NN" of the paths
    std::vector<uint8_t> reportDescriptor;  // HID class descriptor 0x22
    std::vector<CollectionReports> collections;
    bool usesReportIds = false;
};

struct GadgetLayout {
    std::vector<UsbInterface> interfaces;  // in the order of their numbers
};

// The layout of a controller with this configuration. Nothing when the controller's layout cannot
// be presented (no collection, interface numbers that do not start at 0 or have gaps, more
// collections than free report ids).
std::optional<GadgetLayout> MakeGadgetLayout(const emulator::Config& config);

// The interface with this number; nullptr if there is none.
const UsbInterface* FindInterface(const GadgetLayout& layout, uint16_t number);

// The collection of the interface that declares feature report `reportId`; nullptr if none.
const CollectionReports* FeatureOwner(const UsbInterface& usb, uint8_t reportId);
// Its declared length, id byte included (0 if the collection does not declare it).
std::size_t DeclaredLength(const CollectionReports& collection, uint8_t reportId);

// The interface that carries the collection with this layout index; nullptr if none.
const UsbInterface* InterfaceOfCollection(const GadgetLayout& layout, std::size_t index);

// An input report as the controller gives it (byte 0 the report id, 0 on an interface without
// report ids) as it goes out on the interrupt endpoint: without the id byte on an interface
// without report ids. Nothing for an empty report.
std::optional<std::vector<uint8_t>> InputReportOnWire(const UsbInterface& usb,
                                                      std::vector<uint8_t> report);

}  // namespace gadget
