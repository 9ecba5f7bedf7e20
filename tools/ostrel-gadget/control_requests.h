// The control requests that reach the gadget's interfaces, answered from the virtual controller:
// the HID report descriptors, GET_REPORT and SET_REPORT of feature reports, and the class
// requests the kernel's HID driver sends at probe (SET_IDLE). Everything else is stalled.
//
// FunctionFS hands the requests over as 12-byte events read from ep0 (the 8-byte setup packet,
// the event type, 3 bytes of padding); ParseEvents reads them. The answer to a request is
// decided here, without any file: main.cpp moves the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/simbus.h"
#include "tools/ostrel-gadget/gadget_layout.h"

namespace gadget {

struct SetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    bool DeviceToHost() const { return (requestType & 0x80) != 0; }
};

// FunctionFS event types (linux/usb/functionfs.h).
enum class EventType : uint8_t { Bind = 0, Unbind, Enable, Disable, Setup, Suspend, Resume };

struct Event {
    EventType type = EventType::Bind;
    SetupPacket setup;  // for Setup
};

inline constexpr std::size_t kEventBytes = 12;
// The whole events in `bytes` (a partial one at the end and unknown types are dropped).
std::vector<Event> ParseEvents(std::span<const uint8_t> bytes);

struct ControlAnswer {
    enum class Kind {
        Reply,     // device to host: send `bytes` (at most the length asked for)
        TakeData,  // host to device: read the data stage, then hand it to OnData
        Ack,       // host to device without data: acknowledge
        Stall,     // refuse
    };
    Kind kind = Kind::Stall;
    std::vector<uint8_t> bytes;
};

// A refusal to inject: the `nth` and every later set of feature report `reportId` is stalled
// before its data stage (0: none).
struct StallFault {
    uint8_t reportId = 0;
    int nth = 0;
};

class ControlRequests {
  public:
    ControlRequests(GadgetLayout layout, std::shared_ptr<platform::SimDevice> device);

    ControlAnswer OnSetup(const SetupPacket& setup);
    // The data stage of a request that OnSetup answered with TakeData; false when the controller
    // did not take the report (the host has already been told it went through: a data stage
    // cannot be refused once it was read).
    bool OnData(const SetupPacket& setup, std::span<const uint8_t> data);

    void SetStallFault(StallFault fault);
    int StalledSets() const;

  private:
    ControlAnswer GetDescriptor(const SetupPacket& setup) const;
    ControlAnswer GetReport(const SetupPacket& setup);
    ControlAnswer SetReport(const SetupPacket& setup);
    bool InjectedStall(uint8_t reportId);

    GadgetLayout layout_;
    std::shared_ptr<platform::SimDevice> device_;
    mutable std::mutex mutex_;
    StallFault fault_;
    int setsOfFaultId_ = 0;
    int stalledSets_ = 0;
};

}  // namespace gadget
