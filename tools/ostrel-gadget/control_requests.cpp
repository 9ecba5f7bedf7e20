/*
 * Decides the answer to each control request that FunctionFS reports on ep0, using the
 * GadgetLayout and the simulated controller. ParseEvents cuts the raw ep0 bytes into events, and
 * for each Setup event the caller passes the packet to OnSetup. OnSetup dispatches on
 * bmRequestType and bRequest to the descriptor, GET_REPORT or SET_REPORT handler, and stalls
 * anything else. A SET_REPORT answered with TakeData comes back through OnData with its data
 * stage, which forwards feature reports to the device. The stall fault, its running count and the
 * total of stalled sets are the only state that changes after construction, and mutex_ guards all
 * three.
 */
#include "tools/ostrel-gadget/control_requests.h"

#include <algorithm>

#include "platform/bytes.h"

namespace gadget {
namespace {

// bmRequestType values and requests (USB 2.0 chapter 9, HID 1.11 section 7).
constexpr uint8_t kStandardInterfaceIn = 0x81;
// 0xA1 and 0x21 are class requests to an interface, IN and OUT; 0x81 above is a standard IN
// request to an interface.
constexpr uint8_t kClassInterfaceIn = 0xA1;
constexpr uint8_t kClassInterfaceOut = 0x21;
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kSetReport = 0x09;
constexpr uint8_t kSetIdle = 0x0A;
constexpr uint8_t kSetProtocol = 0x0B;
// Compared with the high byte of wValue: the descriptor type in GET_DESCRIPTOR and the report type
// in GET/SET_REPORT, whose low byte is the report id.
constexpr uint8_t kReportDescriptorType = 0x22;
constexpr uint8_t kFeatureReport = 0x03;
constexpr uint8_t kOutputReport = 0x02;
constexpr unsigned kByteShift = 8;
// Event types run from 0 to kLastEvent; ParseEvents skips any higher value.
constexpr uint8_t kSetupEvent = static_cast<uint8_t>(EventType::Setup);
constexpr uint8_t kLastEvent = static_cast<uint8_t>(EventType::Resume);
// The type byte follows the 8-byte setup packet inside each 12-byte event.
constexpr std::size_t kTypeOffset = 8;

// Reads a little-endian field: the bytes 0x34, 0x12 at `at` give 0x1234. Both at and at + 1 must
// be in range.
uint16_t Little16(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << kByteShift));
}

using platform::HighByte;
using platform::LowByte;

// A default ControlAnswer already has Kind::Stall and no bytes.
ControlAnswer Stall() {
    return {};
}

// Cuts the reply to the host's wLength: a 60-byte descriptor asked for with length 9 sends its
// first 9 bytes, and a shorter reply goes as is.
ControlAnswer Reply(std::vector<uint8_t> bytes, uint16_t asked) {
    if (bytes.size() > asked)
        bytes.resize(asked);
    return {ControlAnswer::Kind::Reply, std::move(bytes)};
}

}  // namespace

std::vector<Event> ParseEvents(std::span<const uint8_t> bytes) {
    std::vector<Event> events;
    // Steps by whole events: with 30 bytes, the events at 0 and 12 are read and the last 6 bytes
    // are left.
    for (std::size_t at = 0; at + kEventBytes <= bytes.size(); at += kEventBytes) {
        const auto one = bytes.subspan(at, kEventBytes);
        const uint8_t type = one[kTypeOffset];
        if (type > kLastEvent)
            continue;
        Event event;
        event.type = static_cast<EventType>(type);
        // Only Setup events fill the packet; other events keep a zeroed setup.
        if (type == kSetupEvent) {
            event.setup.requestType = one[0];
            event.setup.request = one[1];
            // wValue, wIndex and wLength sit at offsets 2, 4 and 6.
            event.setup.value = Little16(one, 2);
            event.setup.index = Little16(one, 4);
            event.setup.length = Little16(one, 6);
        }
        events.push_back(event);
    }
    return events;
}

ControlRequests::ControlRequests(GadgetLayout layout, std::shared_ptr<platform::SimDevice> device)
    : layout_(std::move(layout)), device_(std::move(device)) {}

void ControlRequests::SetStallFault(StallFault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    // Restarts the count so that `nth` counts from this call on; stalledSets_ keeps its total.
    setsOfFaultId_ = 0;
}

int ControlRequests::StalledSets() const {
    std::lock_guard lock(mutex_);
    return stalledSets_;
}

ControlAnswer ControlRequests::OnSetup(const SetupPacket& setup) {
    if (setup.requestType == kStandardInterfaceIn && setup.request == kGetDescriptor)
        return GetDescriptor(setup);
    if (setup.requestType == kClassInterfaceIn && setup.request == kGetReport)
        return GetReport(setup);
    if (setup.requestType == kClassInterfaceOut && setup.request == kSetReport)
        return SetReport(setup);
    // SET_IDLE and SET_PROTOCOL have no data stage, so a nonzero wLength or an unknown interface
    // in wIndex is stalled.
    const bool idleOrProtocol = setup.request == kSetIdle || setup.request == kSetProtocol;
    if (setup.requestType == kClassInterfaceOut && idleOrProtocol && setup.length == 0 &&
        FindInterface(layout_, setup.index) != nullptr) {
        return {ControlAnswer::Kind::Ack, {}};
    }
    return Stall();
}

ControlAnswer ControlRequests::GetDescriptor(const SetupPacket& setup) const {
    const UsbInterface* usb = FindInterface(layout_, setup.index);
    // Only the HID report descriptor is served here; any other descriptor type is stalled.
    if (usb == nullptr || HighByte(setup.value) != kReportDescriptorType)
        return Stall();
    return Reply(usb->reportDescriptor, setup.length);
}

// The controller's buffers hold the report id in byte 0; on an interface without report ids
// the bus carries the report without it, so it is put in front here and taken off the answer.
ControlAnswer ControlRequests::GetReport(const SetupPacket& setup) {
    const UsbInterface* usb = FindInterface(layout_, setup.index);
    const uint8_t reportId = LowByte(setup.value);
    // Only feature reports are read from the controller; input report types and zero-length
    // requests are stalled.
    if (usb == nullptr || HighByte(setup.value) != kFeatureReport || setup.length == 0)
        return Stall();
    const CollectionReports* owner = FeatureOwner(*usb, reportId);
    if (owner == nullptr)
        return Stall();
    // With wLength 8 and id 0, the buffer is 9 bytes with the id in byte 0; after the read that
    // byte is erased and 8 bytes are replied.
    const std::size_t skip = reportId == 0 ? 1 : 0;
    std::vector<uint8_t> buffer(setup.length + skip, 0);
    buffer[0] = reportId;
    // A failed read from the device stalls the request instead of sending a partial answer.
    if (!device_->GetFeature(owner->index, buffer.data(), buffer.size()))
        return Stall();
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(skip));
    return Reply(std::move(buffer), setup.length);
}

ControlAnswer ControlRequests::SetReport(const SetupPacket& setup) {
    const UsbInterface* usb = FindInterface(layout_, setup.index);
    const uint8_t type = HighByte(setup.value);
    const uint8_t reportId = LowByte(setup.value);
    // Output and feature reports both need a known interface and a data stage.
    if (usb == nullptr || setup.length == 0)
        return Stall();
    if (type == kOutputReport)  // keyboard LEDs and the like: taken and dropped
        return {ControlAnswer::Kind::TakeData, {}};
    if (type != kFeatureReport)
        return Stall();
    const CollectionReports* owner = FeatureOwner(*usb, reportId);
    if (owner == nullptr)
        return Stall();
    // The length is known before the data: a report of another length is refused here, as
    // the controller would refuse it.
    const std::size_t whole = setup.length + (reportId == 0 ? 1u : 0u);
    // The command report on an interface without ids: wLength 8 gives whole 9, which matches the
    // declared 9 (kCommandReportBytes + 1).
    if (whole != DeclaredLength(*owner, reportId))
        return Stall();
    // The fault is checked only after the length passes, so only sets that would otherwise be
    // taken count toward `nth`.
    if (InjectedStall(reportId))
        return Stall();
    return {ControlAnswer::Kind::TakeData, {}};
}

bool ControlRequests::InjectedStall(uint8_t reportId) {
    std::lock_guard lock(mutex_);
    // An nth of 0 or less turns the fault off, and only sets of the configured report id are
    // counted.
    if (fault_.nth <= 0 || fault_.reportId != reportId)
        return false;
    // With nth 3, the first two sets pass and the third and every later one stalls until
    // SetStallFault resets the count.
    if (++setsOfFaultId_ < fault_.nth)
        return false;
    ++stalledSets_;
    return true;
}

bool ControlRequests::OnData(const SetupPacket& setup, std::span<const uint8_t> data) {
    const UsbInterface* usb = FindInterface(layout_, setup.index);
    // Output reports were taken in SetReport and are dropped here; they count as taken whenever
    // the interface exists.
    if (usb == nullptr || HighByte(setup.value) != kFeatureReport)
        return usb != nullptr;
    const uint8_t reportId = LowByte(setup.value);
    const CollectionReports* owner = FeatureOwner(*usb, reportId);
    if (owner == nullptr)
        return false;
    std::vector<uint8_t> report;
    report.reserve(data.size() + 1);
    // Puts back the id byte 0 that the bus leaves out, so the device gets the id in byte 0, as
    // GetReport gives it.
    if (reportId == 0)
        report.push_back(0);
    report.insert(report.end(), data.begin(), data.end());
    return device_->SetFeature(owner->index, report.data(), report.size());
}

}  // namespace gadget
