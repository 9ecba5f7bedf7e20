// The hidraw nodes' comings and goings as udev announces them, turned into arrivals and removals
// of interface paths.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/hidraw/sysfs_scan.h"

namespace platform::hidraw {

// One event of the hidraw subsystem: its action ("add", "remove", "change", ...) and the node's
// name ("hidraw3").
struct NodeEvent {
    std::string action;
    std::string sysname;
};

// Where node events come from: the udev monitor for real devices, a pipe in the tests.
class NodeEventSource {
  public:
    virtual ~NodeEventSource() = default;
    // Readable when an event waits.
    virtual int Descriptor() const = 0;
    // The next waiting event, without blocking; nothing when none waits.
    virtual std::optional<NodeEvent> Next() = 0;
};
using NodeEventSourceFactory = std::function<std::unique_ptr<NodeEventSource>()>;

// What an event means for the interfaces: a node that came or went. Nothing for other actions
// and for names that are no "hidraw" followed by a decimal number.
struct NodeChange {
    DeviceChange change = DeviceChange::Arrival;
    uint32_t number = 0;
};
std::optional<NodeChange> ParseNodeEvent(std::string_view action, std::string_view sysname);

// The watch of one interface class on the hidraw bus: the paths of a node are read from sysfs when
// it arrives and remembered, so that its removal (when sysfs no longer knows it) names them again.
class HidrawWatch final : public DeviceWatch {
  public:
    HidrawWatch(InterfaceClass cls, Roots roots, std::unique_ptr<NodeEventSource> source);

    int Descriptor() const override;
    std::vector<DeviceChangeEvent> Take() override;

  private:
    std::vector<std::u16string> PathsOfNode(uint32_t number) const;

    InterfaceClass cls_;
    Roots roots_;
    std::unique_ptr<NodeEventSource> source_;
    std::map<uint32_t, std::vector<std::u16string>> known_;
};

// The udev monitor (subsystem hidraw, events after udev has handled them); nothing when udev
// cannot be reached. Only in builds that link libudev (libostrelhid.so).
std::unique_ptr<NodeEventSource> MakeUdevNodeEventSource();

}  // namespace platform::hidraw
