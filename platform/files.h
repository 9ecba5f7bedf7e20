// Whole-file access by UTF-16 path, as the program's file tools read and write their files:
// opened, read or written whole, and closed within one call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// The file's bytes; nothing when it cannot be read (missing, a folder, no permission). The cause
// goes to `error` when given.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::u16string& path,
                                                  std::error_code* error = nullptr);

// Replaces the file's content with the bytes, or creates it. The bytes go to a temporary file in
// the same folder that then takes the file's place, so that a failure half-way leaves the old
// file as it was. A replaced file keeps its permissions; a new one gets the usual ones.
bool WriteWholeFile(const std::u16string& path, std::span<const uint8_t> bytes,
                    std::error_code* error = nullptr);

// The process's current folder; empty when it cannot be determined.
std::u16string CurrentDirectory();

// True when something exists under the path (a file or a folder).
bool PathExists(const std::u16string& path);

}  // namespace platform
