// ostrel-demo: the updater's real window against a virtual controller on an in-process bus. The
// controller is plugged in 1.5 s after the start; the program finds it, shows its identity and
// updates its firmware on real time, while the demo prints what crosses the bus.
//
//   ostrel-demo [--auto] [--screenshot DIR] [--in-boot-loader] [--fault refuse-boot|pull-out]
//   ostrel-demo --bus hidraw --auto          the same window on the real hidraw bus
//   ostrel-demo --write-expected-image FILE  the flash image the update must leave
//   ostrel-demo ... --record FILE [--record-anonymous]  also writes the recording of the bus
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "emulator/virtual_controller.h"
#include "firmware/embedded_firmware.h"
#include "platform/files.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "platform/recording_bus.h"
#include "platform/simbus.h"
#include "platform/text.h"
#include "platform/ui/qt/qt_backend.h"
#include "tools/ostrel-demo/demo_window.h"
#include "tools/ostrel-demo/expected_image.h"
#include "tools/ostrel-demo/hidraw_run.h"

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer; its own locking is invisible to it. The program's code is
// still checked.
extern "C" const char* __tsan_default_options() {
    // Tells ThreadSanitizer not to report races inside libraries built without its
    // instrumentation.
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

// The process exit codes are: 0 also for --help and a written expected image; 1 for a failed run
// or write; 2 for wrong arguments or a recording or screenshot folder that cannot be made; 3 when
// there is no display.
constexpr int kExitVerified = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 3;

// A controller as it comes from the factory: chip 0x3301, its identity strings, firmware 21, and
// the pace of real hardware.
constexpr uint16_t kChipId = 0x3301;
constexpr uint16_t kVendorId = 0x1A2B;
constexpr uint16_t kProductId = 0x0331;
constexpr uint8_t kFirmwareVersion = 0x15;
constexpr platform::Millis kTransferLatency{3};
constexpr platform::Millis kReEnumerationDelay{700};
// The pull-out fault: the controller leaves the bus right after taking this many sectors.
constexpr int kPullOutAfterSectors = 4;

// What can go wrong on the way, to show how the program reports it.
enum class Fault { RefuseBootRequest, PullOut };

// Printed on stdout for --help, and after the error line on stderr for every usage mistake.
const char* const kUsage =
    "usage: ostrel-demo [--auto] [--screenshot DIR] [--in-boot-loader] [--engineering]\n"
    "  --auto            answer the message boxes (OK) and exit by itself: 0 when the controller\n"
    "                    runs the new firmware, 1 with the reason otherwise\n"
    "  --screenshot DIR  save PNG pictures of the window into DIR: polling, writing, finished\n"
    "  --in-boot-loader  the controller powers up in its boot loader, as after an update that\n"
    "                    stopped half-way\n"
    "  --engineering     the engineering window: every function shown, the update waits for\n"
    "                    \"Start Update\" (pressed by the demo with --auto)\n"
    "  --eeprom          with --engineering: burn a small .Dat image into the controller's\n"
    "                    EEPROM and verify it, instead of the update\n"
    "  --update dfu FILE with --engineering: \"更新DFU\" with the boot-loader image FILE (a .Bin "
    "of\n"
    "                    at most 8192 bytes), instead of the update\n"
    "  --fault KIND      refuse-boot: the controller refuses the boot request;\n"
    "                    pull-out: it is pulled out after its 4th sector\n"
    "  --bus hidraw      with --auto: the real hidraw bus and no virtual controller; exits 0\n"
    "                    after \"Finished!\", 1 after an error box or the time limit\n"
    "  --write-expected-image FILE  write the flash image area the update must leave\n"
    "  --lang LANG       the window's language: zh_TW (the program's own texts) or en; without\n"
    "                    it, the locale chooses, as for ostrel\n"
    "  --record FILE     write every operation on the window's HID bus into FILE, as\n"
    "                    ostrel --record does\n"
    "  --record-anonymous  with --record: mask the USB locations in it\n";

// Everything the command line asked for; when error is set, parsing stopped at that argument and
// the rest went unread.
struct Parsed {
    demo::DemoOptions options;
    std::optional<Fault> fault;
    bool hidrawBus = false;
    std::optional<std::string> expectedImageFile;
    bool help = false;
    std::string language;  // --lang; empty: the locale's
    std::optional<std::string> recordFile;
    bool recordAnonymous = false;
    std::vector<std::string> recordedArguments;  // without --record and --record-anonymous
    std::optional<std::string> error;
};

// Reads arguments left to right; a missing or bad value returns at once with error set, leaving
// later arguments unread. A repeated option overwrites the earlier one, so with --bus sim --bus
// hidraw the hidraw bus is used.
Parsed ParseArguments(int argc, char** argv) {
    Parsed parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Handled and skipped with continue before the push below, which is how both stay out of
        // the recorded arguments. An empty file name counts as missing.
        if (argument == "--record") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) {
                parsed.error = "--record needs a file";
                return parsed;
            }
            parsed.recordFile = argv[++i];
            continue;
        }
        if (argument == "--record-anonymous") {
            parsed.recordAnonymous = true;
            continue;
        }
        parsed.recordedArguments.push_back(argument);
        if (argument == "--auto") {
            parsed.options.autoAnswer = true;
        } else if (argument == "--engineering") {
            parsed.options.engineering = true;
        } else if (argument == "--update") {
            // A missing kind or file reads as empty and fails the check below; the file is
            // whatever follows dfu, even text starting with --.
            const std::string kind = i + 1 < argc ? argv[++i] : "";
            const std::string file = i + 1 < argc ? argv[++i] : "";
            if (kind != "dfu" || file.empty()) {
                parsed.error = "--update needs dfu and a file";
                return parsed;
            }
            parsed.options.dfuImage = std::filesystem::path(file);
        } else if (argument == "--eeprom") {
            parsed.options.eeprom = true;
        } else if (argument == "--in-boot-loader") {
            parsed.options.startInBootLoader = true;
        } else if (argument == "--screenshot") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) {
                parsed.error = "--screenshot needs a folder";
                return parsed;
            }
            parsed.options.screenshotDir = std::filesystem::path(argv[++i]);
        } else if (argument == "--fault") {
            const std::string kind = i + 1 < argc ? argv[++i] : "";
            if (kind == "refuse-boot") {
                parsed.fault = Fault::RefuseBootRequest;
            } else if (kind == "pull-out") {
                parsed.fault = Fault::PullOut;
            } else {
                parsed.error = "--fault needs refuse-boot or pull-out";
                return parsed;
            }
        } else if (argument == "--bus") {
            const std::string bus = i + 1 < argc ? argv[++i] : "";
            // sim names the default virtual bus, so it is accepted and only resets hidrawBus.
            if (bus != "hidraw" && bus != "sim") {
                parsed.error = "--bus needs hidraw or sim";
                return parsed;
            }
            parsed.hidrawBus = bus == "hidraw";
        } else if (argument == "--write-expected-image") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) {
                parsed.error = "--write-expected-image needs a file";
                return parsed;
            }
            parsed.expectedImageFile = argv[++i];
        } else if (argument == "--lang") {
            // The language is checked through the Qt backend before it is taken; no value, or one
            // the backend does not name, is an error.
            if (i + 1 >= argc || !platform::ui::qt::LanguageNamed(argv[i + 1])) {
                parsed.error = "--lang needs zh_TW or en";
                return parsed;
            }
            parsed.language = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            // Parsing goes on after --help. Because main looks at help before error, usage is
            // printed with exit 0 even when a later argument fails.
            parsed.help = true;
        } else {
            parsed.error = "unknown argument: " + argument;
            return parsed;
        }
    }
    return parsed;
}

// Builds the virtual controller from the fixed values above; only startInBootLoader comes from the
// command line.
emulator::Config ControllerConfig(const demo::DemoOptions& options) {
    emulator::Config config;
    config.chipId = kChipId;
    config.vendorId = kVendorId;
    config.productId = kProductId;
    config.product = u"Ostrel M3 Gaming Mouse";
    config.manufacturer = u"Ostrel Peripherals";
    config.firmwareVersion = kFirmwareVersion;
    config.startInBootLoader = options.startInBootLoader;
    config.transferLatency = kTransferLatency;
    config.reEnumerationDelay = kReEnumerationDelay;
    return config;
}

// Arms the fault on the controller and prints a line announcing it. It is called before the window
// is built, so the fault holds from the first transfer.
void InjectFault(emulator::VirtualController& controller, Fault fault) {
    switch (fault) {
        case Fault::RefuseBootRequest:
            std::puts("fault: the controller will refuse the boot request");
            controller.RefuseBootRequest(true);
            return;
        case Fault::PullOut:
            std::printf("fault: the controller will be pulled out after its sector %d\n",
                        kPullOutAfterSectors);
            // The pull-out counts LargeSet transfers, each of which the constant above treats as
            // one sector; the controller leaves after the fourth.
            controller.UnplugAfter(emulator::TransferKind::LargeSet, kPullOutAfterSectors);
            return;
    }
}

// Writes the image area built from the carried firmware. It needs no display or bus, which is why
// main runs it before checking for a display.
int WriteExpectedImage(const std::string& file) {
    const std::vector<uint8_t> image =
        demo::ExpectedFlashImage(firmware::EmbeddedFirmware(), demo::kImageAreaBytes);
    if (!platform::WriteWholeFile(platform::FromUtf8(file), image)) {
        std::fprintf(stderr, "ostrel-demo: cannot write %s\n", file.c_str());
        return kExitFailed;
    }
    return kExitVerified;
}

// With --record, installs the recording bus in front of `bus` and gives it; false when the file
// cannot be written (told on stderr). Without --record, installs `bus`.
bool InstallBus(const Parsed& parsed, std::shared_ptr<platform::HidBus> bus,
                std::shared_ptr<platform::RecordingBus>& recording) {
    // A null result from Start is taken as failure, and error's message is printed with it;
    // nothing is installed then.
    if (parsed.recordFile) {
        std::error_code error;
        recording = platform::RecordingBus::Start(
            bus, platform::SharedCurrentClock(), platform::FromUtf8(*parsed.recordFile),
            platform::HeaderOf("ostrel-demo", OSTREL_VERSION, parsed.recordedArguments,
                               parsed.recordAnonymous),
            &error);
        if (!recording) {
            std::fprintf(stderr, "ostrel-demo: cannot write the recording %s: %s\n",
                         parsed.recordFile->c_str(), error.message().c_str());
            return false;
        }
        // From here the recorder, which was handed the original bus, is what gets installed.
        bus = recording;
    }
    platform::InstallHidBus(std::move(bus));
    return true;
}

// The recording ends with its last line once the window and what it opened are gone.
void FinishRecording(const std::shared_ptr<platform::RecordingBus>& recording) {
    if (!recording)
        return;
    recording->Finish();
    std::printf("the recording of the bus is in %s\n", platform::ToUtf8(recording->File()).c_str());
}

// The window on the hidraw bus of this machine's kernel (the kernel test's guest).
int RunOnHidraw(int argc, char** argv, const Parsed& parsed) {
    std::shared_ptr<platform::RecordingBus> recording;
    // The hidraw bus takes its options from the environment. A recording that cannot be written
    // ends the run with the usage exit code before any window is built.
    if (!InstallBus(parsed, platform::MakeHidrawBus(platform::HidrawOptionsFromEnvironment()),
                    recording))
        return kExitUsage;
    platform::ui::qt::QtBackend backend(argc, argv);
    bool finished = false;
    std::optional<std::string> failure;
    {
        demo::HidrawRunWindow window(backend);
        backend.SetBoxHook(
            [&window](const platform::BoxRequest& request) { return window.OnBox(request); });
        window.DoModal();
        // Cleared while the window still exists, since the hook holds a reference to it.
        backend.SetBoxHook({});
        finished = window.Finished();
        failure = window.Failure();
    }
    FinishRecording(recording);
    if (finished) {
        std::puts("hidraw run finished: the program showed \"Finished!\"");
        return kExitVerified;
    }
    // With neither Finished nor a failure, the window was closed before any outcome was reached.
    std::printf("hidraw run FAILED: %s\n",
                failure.value_or("the window was closed before the end").c_str());
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const Parsed parsed = ParseArguments(argc, argv);
    if (parsed.help) {
        std::fputs(kUsage, stdout);
        return kExitVerified;
    }
    if (parsed.error) {
        std::fprintf(stderr, "ostrel-demo: %s\n%s", parsed.error->c_str(), kUsage);
        return kExitUsage;
    }
    // --write-expected-image ends the run here; every other option given with it is ignored.
    if (parsed.expectedImageFile)
        return WriteExpectedImage(*parsed.expectedImageFile);
    // MissingDisplay names the problem when there is one. The run then ends with exit code 3
    // before any bus or controller is made.
    if (const auto problem = platform::ui::qt::QtBackend::MissingDisplay()) {
        std::fprintf(stderr, "ostrel-demo: %s, or run scripts/run-demo.sh\n", problem->c_str());
        return kExitNoDisplay;
    }
    const demo::DemoOptions& options = parsed.options;
    if (parsed.hidrawBus) {
        // These options only make sense with the virtual controller. With any of them, or without
        // --auto, the hidraw run is refused.
        const bool simOnly = options.engineering || options.screenshotDir ||
                             options.startInBootLoader || parsed.fault;
        if (!options.autoAnswer || simOnly) {
            std::fprintf(stderr, "ostrel-demo: --bus hidraw takes --auto alone\n%s", kUsage);
            return kExitUsage;
        }
        return RunOnHidraw(argc, argv, parsed);
    }
    // --eeprom and --update dfu act only in the engineering window, so without --engineering they
    // are a usage error.
    if ((options.eeprom || options.dfuImage) && !options.engineering) {
        std::fprintf(stderr, "ostrel-demo: --eeprom and --update need --engineering\n%s", kUsage);
        return kExitUsage;
    }
    if (options.screenshotDir) {
        std::error_code error;
        // An existing folder is no error. The error_code form keeps a failure from throwing, and
        // the run ends before the bus or window is made.
        std::filesystem::create_directories(*options.screenshotDir, error);
        if (error) {
            std::fprintf(stderr, "ostrel-demo: cannot create %s: %s\n",
                         options.screenshotDir->c_str(), error.message().c_str());
            return kExitUsage;
        }
    }

    // The bus is in place before the window builds its device table; the controller is plugged
    // in later by the window.
    auto bus = std::make_shared<platform::SimBus>();
    std::shared_ptr<platform::RecordingBus> recording;
    if (!InstallBus(parsed, bus, recording))
        return kExitUsage;
    // The controller is built and any fault armed before the window exists, so the fault is in
    // place whatever the window does first.
    emulator::VirtualController controller(ControllerConfig(options));
    if (parsed.fault)
        InjectFault(controller, *parsed.fault);

    platform::ui::qt::QtBackend backend(argc, argv);
    // ChosenLanguage gets the --lang text, which is empty when the option was not given.
    backend.SetLanguage(platform::ui::qt::ChosenLanguage(parsed.language));
    demo::DemoOutcome outcome;
    {
        // The window holds the bus and controller by reference, so both outlive this block. Hooks
        // are set before DoModal and cleared in reverse order after it, while the window still
        // exists.
        demo::DemoWindow window(backend, *bus, controller, options);
        backend.SetBoxHook(
            [&window](const platform::BoxRequest& request) { return window.OnBox(request); });
        backend.SetFileDialogHook([&window](const platform::ui::FileDialogRequest& request) {
            return window.OnFileDialog(request);
        });
        window.DoModal();
        backend.SetFileDialogHook({});
        backend.SetBoxHook({});
        // Conclude is called inside the block because it needs the window's state after the run.
        outcome = window.Conclude();
    }
    // The recording's closing message comes before the outcome line, which is the last thing
    // printed.
    FinishRecording(recording);
    std::puts(outcome.line.c_str());
    // Exits with 0 only when the outcome passed, otherwise with 1.
    return outcome.passed ? kExitVerified : kExitFailed;
}
