// The blobs a FunctionFS function is given on ep0 before the gadget can be bound: its interface,
// HID class and endpoint descriptors for full and high speed, and its (empty) string table.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/ostrel-gadget/gadget_layout.h"

namespace gadget {

// One HID interface per UsbInterface of the layout, each with an interrupt IN endpoint.
std::vector<uint8_t> FunctionFsDescriptors(const GadgetLayout& layout);
// No strings: the interfaces carry no names of their own.
std::vector<uint8_t> FunctionFsStrings();

}  // namespace gadget
