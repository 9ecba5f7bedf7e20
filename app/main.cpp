// The updater program: the main window on the Qt backend, the real clock and the hidraw bus.
// This is the one place of the updater that chooses the real devices: the tests and the demo run
// the same window on a simulated bus.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/access_notice.h"
#include "app/command_line.h"
#include "app/ostrel_app.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "platform/recording_bus.h"
#include "platform/text.h"
#include "platform/ui/qt/qt_backend.h"
#include "updater/install_layout.h"

namespace {

constexpr const char* kNoSharedMemoryVariable = "QT_XCB_NO_MITSHM";

}  // namespace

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
    // The bus's watches hear of nodes from the udev monitor, or from the device folder where no
    // udev daemon runs (OSTREL_DEVICE_EVENTS may choose): the window waits on one for a
    // controller to arrive, and the protocol object learns from one that the controller left
    // (and what it knew of the EEPROM may no longer hold).
    options.eventSource = platform::hidraw::NodeEventSourcesFor(options.sysRoot, options.devRoot);
    std::shared_ptr<platform::HidBus> bus = platform::MakeHidrawBus(std::move(options));
    // --record: every operation on the bus goes into the file as well (docs/recording.md).
    std::shared_ptr<platform::RecordingBus> recording;
    if (line.recordFile) {
        std::error_code error;
        recording = platform::RecordingBus::Start(
            bus, platform::SharedCurrentClock(), platform::FromUtf8(*line.recordFile),
            platform::HeaderOf("ostrel", ProgramVersion(), line.recordedArguments,
                               line.recordAnonymous),
            &error);
        if (!recording) {
            std::fprintf(stderr, "ostrel: cannot write the recording '%s': %s\n",
                         line.recordFile->c_str(), error.message().c_str());
            return 1;
        }
        bus = recording;
    }
    platform::InstallHidBus(bus);
    if (installedRule)
        AccessNotice::SetInstalledUdevRule(
            std::u16string(installedRule->begin(), installedRule->end()));
    // On X11 the window is drawn without the shared-memory extension unless the user asks for
    // it: for a window this small it saves nothing, and each repaint through it is a round trip
    // to the X server (the toolkit waits until the server has copied the picture) that wakes
    // the program's two threads several times. A text cursor blinking in an edit box of the
    // engineering window woke the program 9 times a second with it, 2 times without.
    ::setenv(kNoSharedMemoryVariable, "1", /*overwrite=*/0);
    // The toolkit sees the program name alone: the options above are the program's own.
    int toolkitArgc = 1;
    platform::ui::qt::QtBackend backend(toolkitArgc, argv);
    // --lang chooses the window's language; without it the locale does, by Qt's rules.
    backend.SetLanguage(platform::ui::qt::ChosenLanguage(line.language));
    {
        COstrelApp app(backend, line.mode);
        app.InitInstance();
    }
    // The window and everything it opened are gone: the recording ends with its last line.
    if (recording)
        recording->Finish();
    return 0;
}
