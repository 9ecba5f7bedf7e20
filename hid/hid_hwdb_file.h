// The file of the udev hardware database entry that ModifyDeviceRegistry writes.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::hid {

// Writes `bytes` as the file `name` in `folder`, whole and atomically: they go to a temporary file
// in the folder, which is flushed and renamed over the old file, and the folder is flushed. The
// file is written as a file of its own: when a symbolic link (or anything but a plain file) is in
// its place, nothing is written and the link stays as it was; a link put there during the write is
// replaced, never followed. A replaced file keeps its permissions, a new one gets 0644. False on
// any failure (the old file then stays) and when the folder flush failed after the rename.
bool WriteEntryFile(const std::string& folder, const std::string& name, std::string_view bytes);

}  // namespace ostrel::hid
