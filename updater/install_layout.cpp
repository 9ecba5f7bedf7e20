/*
 * Decides from the executable's location whether the installed udev rule is there, using two paths
 * the build must define: one relative to the program's folder and the absolute one to report. The
 * #error checks stop a build that leaves either out.
 */
#include "updater/install_layout.h"

#include <system_error>

#ifndef OSTREL_UDEV_RULE_FROM_BINDIR
#error "OSTREL_UDEV_RULE_FROM_BINDIR must be defined by the build"
#endif
#ifndef OSTREL_UDEV_RULE_INSTALLED
#error "OSTREL_UDEV_RULE_INSTALLED must be defined by the build"
#endif

namespace {

constexpr const char* kSelfExecutable = "/proc/self/exe";

}  // namespace

// Existence is checked beside the executable, but the absolute installed path is returned, so an
// unpacked tree under another root still names the system's path. An error from is_regular_file
// counts as no rule.
std::optional<std::string> InstalledUdevRule(const std::filesystem::path& executable) {
    if (executable.empty() || !executable.has_parent_path())
        return std::nullopt;
    const std::filesystem::path beside =
        executable.parent_path() / std::filesystem::path(OSTREL_UDEV_RULE_FROM_BINDIR);
    std::error_code error;
    if (!std::filesystem::is_regular_file(beside, error))
        return std::nullopt;
    return std::string(OSTREL_UDEV_RULE_INSTALLED);
}

// A failed read gives the empty path, for which InstalledUdevRule gives nothing.
std::filesystem::path RunningExecutable() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink(kSelfExecutable, error);
    return error ? std::filesystem::path() : self;
}
