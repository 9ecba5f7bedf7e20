// The updater program: the main window on the Qt backend, the real clock and the hidraw bus.
// This is the one place of the updater that chooses the real devices: the tests and the demo run
// the same window on a simulated bus.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/access_notice.h"
#include "app/command_line.h"
#include "app/ostrel_app.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "platform/ui/qt/qt_backend.h"
#include "updater/install_layout.h"

int main(int argc, char** argv) {
    const std::string programName = argc > 0 && argv[0] != nullptr ? argv[0] : "ostrel";
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = ParseCommandLine(arguments);
    // Installed with its package, the program names the rule installed with it; run from a build
    // folder, the rule of the source folder.
    const std::optional<std::string> installedRule = InstalledUdevRule(RunningExecutable());
    switch (line.action) {
        case CommandLine::Action::ShowHelp:
            std::fputs(HelpText(programName, installedRule).c_str(), stdout);
            return 0;
        case CommandLine::Action::ShowVersion:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "ostrel: %s\nTry '%s --help' for more information.\n",
                         line.error.c_str(), programName.c_str());
            return kUsageExitCode;
        case CommandLine::Action::Run:
            break;
    }
    if (const auto problem = platform::ui::qt::QtBackend::MissingDisplay()) {
        std::fprintf(stderr, "ostrel: %s\n", problem->c_str());
        return 1;
    }
    platform::HidrawOptions options = platform::HidrawOptionsFromEnvironment();
    options.installedUdevRule = installedRule.value_or("");
    // The protocol object watches the bus through the udev monitor, so that it learns when the
    // controller left (and what it knew of the EEPROM may no longer hold).
    options.eventSource = [] { return platform::hidraw::MakeUdevNodeEventSource(); };
    platform::InstallHidBus(platform::MakeHidrawBus(std::move(options)));
    if (installedRule)
        AccessNotice::SetInstalledUdevRule(
            std::u16string(installedRule->begin(), installedRule->end()));
    // The toolkit sees the program name alone: the options above are the program's own.
    int toolkitArgc = 1;
    platform::ui::qt::QtBackend backend(toolkitArgc, argv);
    // --lang chooses the window's language; without it the locale does, by Qt's rules.
    backend.SetLanguage(platform::ui::qt::ChosenLanguage(line.language));
    COstrelApp app(backend, line.mode);
    app.InitInstance();
    return 0;
}
