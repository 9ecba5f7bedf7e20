// The work of the EEPROM runs beyond their timer schedule: the real time that the window's thread
// spends in each step of a burn, a verify and a read of the whole EEPROM of a virtual controller.
// The window runs on the headless backend, so every wait of the schedule (the timer periods, the
// byte commands' pacing and polls) passes on virtual time and costs nothing: what is measured is
// the program's own work per byte, the bus and the device model included.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "bench/measure.h"
#include "bench/scenarios.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/ui/headless/headless_backend.h"

namespace bench {
namespace {

namespace ids = control_ids;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

constexpr platform::Millis kSelected{2000};
constexpr platform::Millis kRunLimit{24 * 3600 * 1000};
constexpr double kMicrosPerMilli = 1000.0;

// Clicks the button and takes the real time of the start (the handler: file dialog, device
// selection, first byte) and of all the steps of the run it starts, until its timer is no longer
// set; prints one result line with the mean work per byte.
bool MeasureRun(HeadlessWindow& window, const char* name, int button, int timer) {
    const int64_t start = SteadyMicros();
    if (!window.Click(button))
        return false;
    const int64_t started = SteadyMicros();
    const double first = static_cast<double>(started - start) / kMicrosPerMilli;
    int steps = 0;
    const bool ended = window.RunUntil(
        [&] {
            ++steps;  // checked before and after every timer step
            return !window.TimerRunning(timer);
        },
        kRunLimit);
    const double stepping = static_cast<double>(SteadyMicros() - started) / kMicrosPerMilli;
    const int bytes = window.Control(ids::kProgress)->progress.upper;
    ResultLine(std::string("eeprom-") + name)
        .Add("bytes", static_cast<long>(bytes))
        .Add("start_ms", first, 3)
        .Add("steps_ms", stepping, 1)
        .Add("per_byte_ms", bytes > 1 ? stepping / (bytes - 1) : 0.0, 4)
        .Add("checks", static_cast<long>(steps))
        .Print();
    return ended;
}

}  // namespace

uint8_t EepromImageByte(int address) {
    // Keep the signature of chip 0x3301 at 238 and 239.
    return address == 238 ? 0x6D : address == 239 ? 0x29 : static_cast<uint8_t>(address * 7 + 1);
}

std::filesystem::path WriteEepromImage(const std::filesystem::path& folder, int bytes) {
    std::vector<uint8_t> dat = {static_cast<uint8_t>(bytes & 0xFF),
                                static_cast<uint8_t>(bytes >> 8)};
    for (int a = 0; a < bytes; ++a) {
        dat.insert(dat.end(), {static_cast<uint8_t>(a & 0xFF), static_cast<uint8_t>(a >> 8),
                               EepromImageByte(a)});
    }
    const auto path = folder / "image.Dat";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
    return path;
}

int RunEepromSteps(const EepromStepsOptions& options) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("ostrel-bench-eeprom-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto image = WriteEepromImage(folder, options.bytes);

    HeadlessBackend backend;
    auto bus = std::make_shared<platform::SimBus>();
    platform::InstallHidBus(bus);
    emulator::Config config;
    config.clock = platform::SharedCurrentClock();
    emulator::VirtualController controller(config);
    bus->Attach(controller.Device());

    // The window as the engineer has it (with the log pane), then a burn without the log pane:
    // the pane's cost is the difference of the two burns.
    bool ok = true;
    for (const bool logPane : {true, false}) {
        COstrelDlg dialog(backend, ProgramMode{.engineering = true, .logPane = logPane});
        const std::string suffix = logPane ? "" : "-without-log";
        backend.QueueFileAnswer(image.u16string());  // burn
        if (logPane) {
            backend.QueueFileAnswer(image.u16string());                   // verify
            backend.QueueFileAnswer((folder / "saved.Dat").u16string());  // save
        }
        backend.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
            window.RunFor(kSelected);
            // Each window starts with an empty cache: its burn sends every byte.
            ok = ok && MeasureRun(window, ("burn" + suffix).c_str(), ids::kBurnButton,
                                  timer_ids::kBurnStep);
            if (logPane) {
                ok = ok &&
                     MeasureRun(window, "verify", ids::kVerifyButton, timer_ids::kVerifyStep) &&
                     MeasureRun(window, "read", ids::kSaveEepromButton, timer_ids::kReadStep);
            }
            window.Click(ids::kExit);
        });
        dialog.DoModal();
    }
    controller.Release();
    platform::InstallHidBus(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}

}  // namespace bench
