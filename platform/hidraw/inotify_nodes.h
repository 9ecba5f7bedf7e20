// The hidraw nodes' comings and goings as the device folder shows them, where no udev daemon
// announces them (a container, a minimal system, a fixture tree): an inotify watch of the folder.
// A node appears there when the kernel makes it, before any rule of udev could apply (where none
// runs, none will).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/hidraw/node_events.h"

namespace platform::hidraw {

// What one read of an inotify descriptor tells of the watched folder.
struct InotifyBatch {
    // "add" for a name created or moved in, "remove" for one deleted or moved away; folders are
    // left out.
    std::vector<NodeEvent> events;
    bool lost = false;        // the kernel's queue overflowed: events were dropped here
    bool folderGone = false;  // the folder was removed, moved or unmounted: the watch is over
};

// The records of one read as the kernel lays them out (struct inotify_event followed by its
// zero-padded name), taken apart with every length checked: a record that runs past the end
// ends the batch, a name is read up to its first zero byte.
InotifyBatch ParseInotifyRecords(std::span<const uint8_t> bytes);

// An inotify watch of the folder; nothing when it cannot be made.
std::unique_ptr<NodeEventSource> MakeInotifyNodeEventSource(const std::filesystem::path& folder);

}  // namespace platform::hidraw
