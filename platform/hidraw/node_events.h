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
// name ("hidraw3"). An event marked `lost` carries neither: the source dropped events at this
// point (its queue overflowed), so what was known of the nodes may be out of date.
struct NodeEvent {
    std::string action;
    std::string sysname;
    bool lost = false;
};

// Where node events come from: the udev monitor where udev runs, an inotify watch of the device
// folder elsewhere, a pipe or a queue in the tests.
class NodeEventSource {
  public:
    virtual ~NodeEventSource() = default;
    // Readable when an event waits.
    virtual int Descriptor() const = 0;
    // The next waiting event, without blocking; nothing when none waits.
    virtual std::optional<NodeEvent> Next() = 0;
    // True once the source is gone for good (its socket closed or failed, the folder removed):
    // nothing more will come.
    virtual bool Ended() const { return false; }
};
using NodeEventSourceFactory = std::function<std::unique_ptr<NodeEventSource>()>;

// Which source the hidraw bus's watches hear of nodes from.
enum class NodeEventSourceKind {
    Udev,     // the udev monitor: events after udev created the node and applied its rules
    Inotify,  // an inotify watch of the device folder: the nodes as the kernel makes them
    None,     // no watch: the bus cannot watch, and a waiting program looks every 20 ms
};
// "udev", "inotify" or "none" (the value of OSTREL_DEVICE_EVENTS); nothing for any other text.
std::optional<NodeEventSourceKind> NodeEventSourceKindOf(std::string_view text);
// The source when nothing chose one: udev where its daemon runs and the roots are the system's
// own (it announces only the system's nodes), else the device folder (a container, a minimal
// system, a fixture tree).
NodeEventSourceKind AutomaticNodeEventSource(bool systemRoots, bool udevRuns);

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
    // `present`: the interfaces of the nodes present now, when the caller has them (the bus's
    // last scan); nothing: the watch scans sysfs itself.
    HidrawWatch(InterfaceClass cls, Roots roots, std::unique_ptr<NodeEventSource> source,
                const std::vector<InterfaceRecord>* present = nullptr);

    int Descriptor() const override;
    std::vector<DeviceChangeEvent> Take() override;
    bool Ended() const override;

  private:
    using NodePaths = std::map<uint32_t, std::vector<std::u16string>>;
    // The paths of the class of every present node; nothing when the class folder cannot be read.
    std::optional<NodePaths> PresentNodes() const;
    NodePaths PathsOf(const std::vector<InterfaceRecord>& records) const;
    std::vector<std::u16string> PathsOfNode(uint32_t number) const;
    // After lost events: the removals and arrivals that make the known nodes the present ones.
    void Resynchronise(std::vector<DeviceChangeEvent>& events);

    InterfaceClass cls_;
    Roots roots_;
    std::unique_ptr<NodeEventSource> source_;
    NodePaths known_;
};

// The udev monitor (subsystem hidraw, events after udev has handled them); nothing when udev
// cannot be reached. Only in builds that link libudev (the updater, libostrelhid.so).
std::unique_ptr<NodeEventSource> MakeUdevNodeEventSource();
// True when the udev daemon runs (its control socket exists). Only with libudev.
bool UdevDaemonRuns();
// The sources of the watches of a hidraw bus over these roots, for the programs built for real
// devices: the kind that OSTREL_DEVICE_EVENTS names (read now, with secure_getenv), else the
// automatic choice, made again at each watch; an automatic udev monitor that cannot be had gives
// way to the device folder. Only with libudev.
NodeEventSourceFactory NodeEventSourcesFor(const std::string& sysRoot, const std::string& devRoot);

}  // namespace platform::hidraw
