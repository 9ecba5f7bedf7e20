/*
 * Turns node events into arrivals and removals of interface paths for one class. HidrawWatch keeps
 * known_, the paths of each node number, seeded from the caller's records or from a sysfs scan.
 * Take drains the source: on add it reads the node's paths from sysfs, and on remove it reports
 * the remembered paths, because sysfs no longer has them by then. A lost event triggers
 * Resynchronise, which compares known_ with a fresh scan. The free functions parse the source-kind
 * text, choose a source when none is named, and decode an event's action and node name.
 */
#include "platform/hidraw/node_events.h"

#include <algorithm>
#include <charconv>

namespace platform::hidraw {
namespace {

constexpr std::string_view kNodePrefix = "hidraw";
constexpr std::string_view kAddAction = "add";
constexpr std::string_view kRemoveAction = "remove";
// More digits than any node number has: a longer name is no node of ours.
constexpr std::size_t kMaxNumberDigits = 9;

// E.g. "hidraw12" gives 12, while "hidraw", "hidraw06" and "hidrawx" give nothing.
std::optional<uint32_t> NodeNumber(std::string_view sysname) {
    if (!sysname.starts_with(kNodePrefix))
        return std::nullopt;
    std::string_view digits = sysname.substr(kNodePrefix.size());
    if (digits.empty() || digits.size() > kMaxNumberDigits)
        return std::nullopt;
    // The kernel writes no leading zeros: "hidraw06" is no name of node 6.
    if (digits.size() > 1 && digits.front() == '0')
        return std::nullopt;
    uint32_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The end check rejects trailing non-digits such as "hidraw3a"; nine digits always fit in
    // uint32_t, so no value overflows.
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<NodeEventSourceKind> NodeEventSourceKindOf(std::string_view text) {
    if (text == "udev")
        return NodeEventSourceKind::Udev;
    if (text == "inotify")
        return NodeEventSourceKind::Inotify;
    if (text == "none")
        return NodeEventSourceKind::None;
    return std::nullopt;
}

NodeEventSourceKind AutomaticNodeEventSource(bool systemRoots, bool udevRuns) {
    // Only both conditions together choose udev; any other combination falls back to the folder
    // watch.
    return systemRoots && udevRuns ? NodeEventSourceKind::Udev : NodeEventSourceKind::Inotify;
}

std::optional<NodeChange> ParseNodeEvent(std::string_view action, std::string_view sysname) {
    std::optional<uint32_t> number = NodeNumber(sysname);
    if (!number)
        return std::nullopt;
    if (action == kAddAction)
        return NodeChange{DeviceChange::Arrival, *number};
    if (action == kRemoveAction)
        return NodeChange{DeviceChange::Removal, *number};
    return std::nullopt;
}

HidrawWatch::HidrawWatch(InterfaceClass cls, Roots roots, std::unique_ptr<NodeEventSource> source,
                         const std::vector<InterfaceRecord>* present)
    : cls_(cls), roots_(std::move(roots)), source_(std::move(source)) {
    // The nodes present now, so that a removal of one of them names its paths.
    known_ = present ? PathsOf(*present) : PresentNodes().value_or(NodePaths{});
}

int HidrawWatch::Descriptor() const {
    return source_ ? source_->Descriptor() : -1;
}

bool HidrawWatch::Ended() const {
    return !source_ || source_->Ended();
}

std::optional<HidrawWatch::NodePaths> HidrawWatch::PresentNodes() const {
    auto records = ScanInterfaces(roots_);
    if (!records)
        return std::nullopt;
    return PathsOf(*records);
}

HidrawWatch::NodePaths HidrawWatch::PathsOf(const std::vector<InterfaceRecord>& records) const {
    NodePaths nodes;
    for (const InterfaceRecord& record : records) {
        auto number = NodeNumber(record.node);
        // Records whose node name is no hidraw number, or which are not in the class, are left
        // out.
        if (number && record.InClass(cls_))
            nodes[*number].push_back(record.Path(cls_));
    }
    return nodes;
}

std::vector<std::u16string> HidrawWatch::PathsOfNode(uint32_t number) const {
    std::vector<std::u16string> paths;
    auto links = ListNodes(roots_);
    // If the nodes cannot be listed, the arrival yields no paths.
    if (!links)
        return paths;
    // Only the node's own attributes are read, not every node's.
    std::vector<NodeLink> node;
    for (const NodeLink& link : *links) {
        if (link.number == number)
            node.push_back(link);
    }
    for (const InterfaceRecord& record : ScanNodes(node).records) {
        if (record.InClass(cls_))
            paths.push_back(record.Path(cls_));
    }
    return paths;
}

void HidrawWatch::Resynchronise(std::vector<DeviceChangeEvent>& events) {
    const NodePaths present = PresentNodes().value_or(NodePaths{});
    auto contains = [](const std::vector<std::u16string>& paths, const std::u16string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    // A node that is gone, or now has other paths (another device took its number), left.
    for (const auto& [number, paths] : known_) {
        const auto now = present.find(number);
        for (const std::u16string& path : paths) {
            // E.g. known {3: [A]} and present {3: [B]} give a removal of A here and an arrival of
            // B below.
            if (now == present.end() || !contains(now->second, path))
                events.push_back({DeviceChange::Removal, path});
        }
    }
    for (const auto& [number, paths] : present) {
        const auto had = known_.find(number);
        for (const std::u16string& path : paths) {
            if (had == known_.end() || !contains(had->second, path))
                events.push_back({DeviceChange::Arrival, path});
        }
    }
    known_ = present;
}

std::vector<DeviceChangeEvent> HidrawWatch::Take() {
    std::vector<DeviceChangeEvent> events;
    if (!source_)
        return events;
    // Next returns nothing once no event waits, so Take drains the source without blocking.
    while (std::optional<NodeEvent> event = source_->Next()) {
        if (event->lost) {
            Resynchronise(events);
            continue;
        }
        std::optional<NodeChange> change = ParseNodeEvent(event->action, event->sysname);
        if (!change)
            continue;
        if (change->change == DeviceChange::Removal) {
            auto it = known_.find(change->number);
            // A removal of a node never known, or already removed, reports nothing.
            if (it == known_.end())
                continue;
            // Paths are moved out because the entry is erased right after.
            for (std::u16string& path : it->second)
                events.push_back({DeviceChange::Removal, std::move(path)});
            known_.erase(it);
            continue;
        }
        // A node told of again arrives only with the paths it did not have.
        std::vector<std::u16string> paths = PathsOfNode(change->number);
        // operator[] creates an empty entry for a new node, so every path of that node arrives.
        std::vector<std::u16string>& had = known_[change->number];
        for (const std::u16string& path : paths) {
            if (std::find(had.begin(), had.end(), path) == had.end())
                events.push_back({DeviceChange::Arrival, path});
        }
        had = std::move(paths);
    }
    return events;
}

}  // namespace platform::hidraw
