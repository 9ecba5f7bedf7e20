/*
 * Builds the message shown when this user may not open a controller, choosing among three wordings
 * by the udev rule path set through SetInstalledUdevRule. The path lives in one function-local
 * static, so it is set before AccessText runs; empty picks the instructions for the source folder.
 * TryAccess keeps only the error of one open attempt.
 */
#include "updater/access.h"

#include <utility>

namespace updater {
namespace {

constexpr std::u16string_view kNoPermissionStart = u"No permission to open the controller \"";
constexpr std::u16string_view kNoPermissionEnd =
    u"\".\n"
    u"Install the udev rule once, from the updater's source folder:\n"
    u"sudo cp packaging/70-ostrel-controller.rules /etc/udev/rules.d/\n"
    u"sudo udevadm control --reload && sudo udevadm trigger\n"
    u"Then unplug and replug the controller and start the updater again.";

// The program installed with its rule: in a folder that udev reads, the rule only needs applying;
// elsewhere (an installation under /usr/local) it must be copied where udev reads it.
constexpr std::u16string_view kInstalledRuleStart = u"\".\nThe udev rule ";
constexpr std::u16string_view kInstalledRuleEnd =
    u", installed with the updater, gives the user at the seat access to it. Have udev apply it:\n";
constexpr std::u16string_view kCopyInstalledStart =
    u"\".\nCopy the udev rule once into a folder that udev reads:\nsudo cp ";
constexpr std::u16string_view kCopyInstalledEnd = u" /etc/udev/rules.d/\n";
constexpr std::u16string_view kApplyRules =
    u"sudo udevadm control --reload && sudo udevadm trigger\n"
    u"Then unplug and replug the controller and start the updater again.";
constexpr std::u16string_view kUdevRuleFolders[] = {u"/usr/lib/udev/rules.d/",
                                                    u"/lib/udev/rules.d/", u"/etc/udev/rules.d/"};

// One path for the whole process; nothing here guards it against threads, so it is set before any
// AccessText call.
std::u16string& InstalledRule() {
    static std::u16string path;
    return path;
}

// True only when the rule lies directly in one of the folders: "/usr/lib/udev/rules.d/70-x.rules"
// is read, while "/usr/lib/udev/rules.d/sub/70-x.rules" and
// "/usr/local/lib/udev/rules.d/70-x.rules" are not.
bool UdevReadsFolderOf(std::u16string_view rule) {
    for (std::u16string_view folder : kUdevRuleFolders) {
        if (rule.starts_with(folder) && rule.find(u'/', folder.size()) == std::u16string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

platform::OpenError TryAccess(platform::HidBus& bus, const std::u16string& path) {
    return bus.TryOpen(path, platform::OpenMode::Write).error;  // the handle closes at once
}

// Each variant starts by closing the quoted controller name. A rule under /usr/local gives the
// copy wording, "sudo cp <rule> /etc/udev/rules.d/", then the commands that apply the rules.
std::u16string AccessText(std::u16string_view controllerName) {
    std::u16string text(kNoPermissionStart);
    text += controllerName;
    const std::u16string& rule = InstalledRule();
    if (rule.empty()) {
        text += kNoPermissionEnd;
        return text;
    }
    const bool inPlace = UdevReadsFolderOf(rule);
    text += inPlace ? kInstalledRuleStart : kCopyInstalledStart;
    text += rule;
    text += inPlace ? kInstalledRuleEnd : kCopyInstalledEnd;
    text += kApplyRules;
    return text;
}

void SetInstalledUdevRule(std::u16string path) {
    InstalledRule() = std::move(path);
}

}  // namespace updater
