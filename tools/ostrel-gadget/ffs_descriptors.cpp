/*
 * Builds the two blobs written to FunctionFS ep0: a v2 descriptors blob with full-speed and
 * high-speed sets, and a strings blob with no strings. For each layout interface, Interface
 * appends an interface descriptor, a HID class descriptor giving the report descriptor's length,
 * and one interrupt IN endpoint. The header's total length is written by SetLength after
 * everything else is appended.
 */
#include "tools/ostrel-gadget/ffs_descriptors.h"

#include <linux/usb/functionfs.h>

namespace gadget {
namespace {

constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kEndpointDescriptor = 0x05;
constexpr uint8_t kHidDescriptor = 0x21;
constexpr uint8_t kReportDescriptor = 0x22;
constexpr uint8_t kInterfaceBytes = 9;
constexpr uint8_t kHidBytes = 9;
constexpr uint8_t kEndpointBytes = 7;
constexpr uint8_t kHidClass = 0x03;
constexpr uint16_t kHidVersion = 0x0111;
constexpr uint8_t kEndpointIn = 0x80;
constexpr uint8_t kInterrupt = 0x03;
constexpr uint16_t kInterruptPacketBytes = 64;
constexpr uint8_t kFullSpeedInterval = 10;  // frames of 1 ms
constexpr uint8_t kHighSpeedInterval = 4;   // 2^(4-1) microframes: 1 ms
constexpr uint32_t kSpeeds = FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC;
constexpr uint32_t kDescriptorsPerInterface = 3;
constexpr std::size_t kHeaderBytes = 5 * sizeof(uint32_t);  // magic, length, flags, 2 counts
constexpr std::size_t kStringsHeaderBytes = 4 * sizeof(uint32_t);

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Patches bytes 4 to 7, which the header set to 0, so it must run after the last descriptor is
// appended.
void SetLength(std::vector<uint8_t>& out) {
    const auto length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
}

void Interface(std::vector<uint8_t>& out, const UsbInterface& usb, uint8_t interval) {
    // One alternate setting 0 with one endpoint, HID class, and no subclass, protocol or string
    // index.
    out.insert(out.end(),
               {kInterfaceBytes, kInterfaceDescriptor, usb.number, 0, 1, kHidClass, 0, 0, 0});
    out.insert(out.end(), {kHidBytes, kHidDescriptor});
    Put16(out, kHidVersion);
    // HID descriptor: country code 0, one class descriptor of type report, then that descriptor's
    // byte length.
    out.insert(out.end(), {0, 1, kReportDescriptor});
    Put16(out, static_cast<uint16_t>(usb.reportDescriptor.size()));
    // The endpoint number is the interface number + 1, so interface 0 uses address 0x81 and
    // interface 1 uses 0x82.
    out.insert(out.end(), {kEndpointBytes, kEndpointDescriptor,
                           static_cast<uint8_t>(kEndpointIn | (usb.number + 1)), kInterrupt});
    Put16(out, kInterruptPacketBytes);
    out.push_back(interval);
}

}  // namespace

std::vector<uint8_t> FunctionFsDescriptors(const GadgetLayout& layout) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes);
    Put32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    Put32(out, 0);
    Put32(out, kSpeeds);
    // Three descriptors per interface, so two interfaces give a count of 6 for each speed.
    const auto count = static_cast<uint32_t>(layout.interfaces.size() * kDescriptorsPerInterface);
    Put32(out, count);  // full speed
    Put32(out, count);  // high speed
    for (const UsbInterface& usb : layout.interfaces) Interface(out, usb, kFullSpeedInterval);
    // The full-speed set comes before the high-speed set; the two differ only in bInterval.
    for (const UsbInterface& usb : layout.interfaces) Interface(out, usb, kHighSpeedInterval);
    SetLength(out);
    return out;
}

std::vector<uint8_t> FunctionFsStrings() {
    std::vector<uint8_t> out;
    Put32(out, FUNCTIONFS_STRINGS_MAGIC);
    Put32(out, static_cast<uint32_t>(kStringsHeaderBytes));
    Put32(out, 0);  // strings
    Put32(out, 0);  // languages
    return out;
}

}  // namespace gadget
