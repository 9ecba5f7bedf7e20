// kernel-checks: the engineering window's functions through a real kernel's hidraw stack, for
// the kernel test's guest (scripts/kernel-test). The window (template 102 in the engineering
// mode) runs on the headless dialog framework against whatever controller the hidraw bus finds;
// a script clicks and types as a user would, and every check prints one line
//   KCHECK name PASS|FAIL what it compared
// comparing what the window showed and wrote with the state that the controller's bridge
// (tools/ostrel-gadget --state-out DIR) writes when asked with SIGUSR1.
//
//   kernel-checks --work DIR --state DIR --bridge PID CHECK...   window checks, in that order
//   kernel-checks long-reports                                   feature reports above the
//                                                                 controller's lengths
// Exits 0 when every check passed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "tools/kernel-checks/checks.h"

namespace {

using namespace kernel_checks;

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr Millis kSelectionLimit{20000};

const char* const kUsage =
    "usage: kernel-checks --work DIR --state DIR --bridge PID CHECK...\n"
    "       kernel-checks long-reports\n"
    "checks: eng-console-version eng-sensor-register eng-feature-reports eng-macro\n"
    "        eng-eeprom-burn fault-burn-unplug fault-stalled-macro\n";

struct Options {
    std::filesystem::path work;
    std::filesystem::path state;
    pid_t bridge = 0;
    std::vector<const Check*> checks;
};

const Check* CheckNamed(const std::string& name) {
    for (const Check& check : AllChecks()) {
        if (name == check.name)
            return &check;
    }
    return nullptr;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if ((argument == "--work" || argument == "--state" || argument == "--bridge") &&
            next == nullptr)
            return std::nullopt;
        if (argument == "--work") {
            options.work = argv[++i];
        } else if (argument == "--state") {
            options.state = argv[++i];
        } else if (argument == "--bridge") {
            char* end = nullptr;
            const long pid = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || pid <= 0)
                return std::nullopt;
            options.bridge = static_cast<pid_t>(pid);
        } else if (const Check* check = CheckNamed(argument)) {
            options.checks.push_back(check);
        } else {
            return std::nullopt;
        }
    }
    if (options.work.empty() || options.state.empty() || options.bridge == 0 ||
        options.checks.empty())
        return std::nullopt;
    return options;
}

void Report(const char* name, const Verdict& verdict) {
    std::printf("KCHECK %s %s %s\n", name, verdict.passed ? "PASS" : "FAIL",
                verdict.detail.c_str());
    std::fflush(stdout);
}

// Runs the checks in one session of the engineering window; true when all passed.
bool RunChecks(const Options& options) {
    if (::chdir(options.work.c_str()) != 0) {
        std::perror("kernel-checks: the work folder");
        return false;
    }
    // The headless backend brings the virtual clock; the bus and the window come after it.
    HeadlessBackend backend;
    platform::InstallHidBus(platform::MakeHidrawBus(platform::HidrawOptionsFromEnvironment()));
    const Bridge bridge(options.bridge, options.state);
    bool passed = true;
    {
        COstrelDlg dialog(backend, ProgramMode{.engineering = true});
        backend.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
            Session session(backend, window, dialog, options.work, &bridge);
            const bool selected = session.RunUntil(
                [&] { return session.Text(control_ids::kVendorIdEdit) == u"0x1a2b"; },
                kSelectionLimit);
            session.TakeBoxes();
            for (const Check* check : options.checks) {
                const Verdict verdict =
                    selected ? check->run(session) : Fail("the window selected no controller");
                Report(check->name, verdict);
                passed = passed && verdict.passed;
            }
            window.Click(control_ids::kExit);
        });
        dialog.DoModal();
    }
    platform::InstallHidBus(nullptr);
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "long-reports") {
        platform::InstallHidBus(platform::MakeHidrawBus(platform::HidrawOptionsFromEnvironment()));
        const Verdict verdict = LongReports();
        Report("long-reports", verdict);
        return verdict.passed ? kExitPassed : kExitFailed;
    }
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    return RunChecks(*options) ? kExitPassed : kExitFailed;
}
