// ostrel-flash: the command-line updater on the hidraw bus and the real clock. The one place of
// it that chooses the real devices: the tests run the same tool on a simulated bus.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/flash_tool.h"
#include "cli/standard_output.h"
#include "firmware/embedded_firmware.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "platform/text.h"
#include "updater/access.h"
#include "updater/install_layout.h"

int main(int argc, char** argv) {
    // Ctrl-C is the program's to handle: it never leaves a sector half-written silently.
    platform::CountInterrupts();
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // Installed with its package, the program names the rule installed with it; run from a build
    // folder, the rule of the source folder.
    const std::optional<std::string> installedRule = InstalledUdevRule(RunningExecutable());
    platform::HidrawOptions options = platform::HidrawOptionsFromEnvironment();
    options.installedUdevRule = installedRule.value_or("");
    // A refused open is reported by the tool itself, per controller, once udev's settle time has
    // passed (the failure at the stage "access", with the udev commands): no line of the bus's own
    // in the middle of the progress.
    options.warn = [](const std::string&) {};
    if (installedRule)
        updater::SetInstalledUdevRule(platform::FromUtf8(*installedRule));
    const std::shared_ptr<platform::HidBus> bus = platform::MakeHidrawBus(std::move(options));
    platform::InstallHidBus(bus);

    cli::StandardOutput out(platform::StandardStream::Out);
    cli::StandardOutput err(platform::StandardStream::Err);
    cli::ProcessInterrupts interrupts;
    cli::ToolEnvironment environment;
    environment.bus = bus;
    environment.clock = platform::SharedCurrentClock();
    environment.firmware = firmware::EmbeddedFirmware();
    environment.out = &out;
    environment.err = &err;
    environment.interrupts = &interrupts;
    return cli::RunFlashTool(arguments, environment);
}
