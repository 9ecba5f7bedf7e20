// Where the running program was installed, and so where its udev rule lies. A program installed
// with its package (or `cmake --install`) finds the rule at the place the build installed it,
// relative to its own folder; a program run from a build folder does not, and its rule is the one
// in the source folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The name of the rule file, in the source folder (packaging/) and where it is installed.
inline constexpr const char* kUdevRuleFileName = "70-ostrel-controller.rules";

// The absolute path udev reads the installed rule from (for a package: under /usr/lib/udev),
// when `executable` lies in an installed tree that holds the rule beside it; nothing for a
// program in a build folder. The tree may sit under another root (an unpacked package): the
// path named is the one of the installed system.
std::optional<std::string> InstalledUdevRule(const std::filesystem::path& executable);

// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path RunningExecutable();
