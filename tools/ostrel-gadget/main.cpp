// ostrel-gadget: the virtual controller as a real USB device. Runs where the kernel offers a USB
// device controller (dummy_hcd in the kernel test's guest): makes a configfs gadget with one
// FunctionFS function that carries the controller's HID interfaces, answers their control
// requests from the controller, passes its input reports to the interrupt endpoints, and unbinds
// and binds the gadget again with the controller's new version number whenever the controller
// re-enumerates (boot request, restart). Ends on SIGTERM or SIGINT and then writes the
// controller's flash image to the file given. With --state-out it writes what the controller
// holds (EEPROM, sensor registers, flash, macro slots, transfer counts; state_out.h) into
// DIR/power-up when it starts, DIR/now at every SIGUSR1 and DIR/end when it ends.
//
//   ostrel-gadget [--flash-out FILE] [--state-out DIR] [--unplug-after-sectors N]
//                 [--unplug-after-commands N] [--stall-sector N] [--stall-macro N]
//                 [--input-report INDEX:HEX]... [--boot-keeps-chip-id]
//                 [--configfs DIR] [--ffs-dir DIR] [--udc NAME] [--name NAME]
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/virtual_controller.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/ostrel-gadget/control_requests.h"
#include "tools/ostrel-gadget/ffs_descriptors.h"
#include "tools/ostrel-gadget/gadget_layout.h"
#include "tools/ostrel-gadget/input_pump.h"
#include "tools/ostrel-gadget/state_out.h"
#include "tools/ostrel-gadget/usb_gadget.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr uint8_t kSectorReportId = 0x0A;
constexpr uint8_t kMacroReportId = 0x04;
constexpr int kPollMillis = 10;
constexpr std::size_t kEventBatch = 4;
constexpr platform::Millis kReEnumerationDelay{500};
constexpr std::size_t kMaxControlBytes = 0xFFFF;

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
    g_stop = 1;
}
// The host's driver reads input reports as soon as anything opens the device (the console's
// keyboard handler does at once), so reports given on the command line wait for SIGUSR2.
volatile std::sig_atomic_t g_queueInputs = 0;
void QueueInputs(int) {
    g_queueInputs = 1;
}
// A test asks for the controller's state at a moment of its choosing.
volatile std::sig_atomic_t g_writeState = 0;
void WriteStateNow(int) {
    g_writeState = 1;
}

struct Options {
    std::string configfs = "/sys/kernel/config";
    std::string ffsDir = "/tmp/ostrel-ffs";
    std::string name = "ostrel";
    std::optional<std::string> udc;
    std::optional<std::string> flashOut;
    std::optional<std::string> stateOut;
    int unplugAfterSectors = 0;
    int unplugAfterCommands = 0;
    int stallSector = 0;
    int stallMacro = 0;
    bool bootKeepsChipId = false;
    struct InputReport {
        std::size_t index;
        std::vector<uint8_t> bytes;
    };
    std::vector<InputReport> inputReports;
};

const char* const kUsage =
    "usage: ostrel-gadget [--flash-out FILE] [--state-out DIR] [--unplug-after-sectors N]\n"
    "                     [--unplug-after-commands N] [--stall-sector N] [--stall-macro N]\n"
    "                     [--input-report INDEX:HEX]... [--boot-keeps-chip-id]\n"
    "                     [--configfs DIR] [--ffs-dir DIR] [--udc NAME] [--name NAME]\n"
    "  --flash-out FILE          write the controller's flash image there when ending\n"
    "  --state-out DIR           write the controller's state into DIR/power-up at the start,\n"
    "                            DIR/now at every SIGUSR1 and DIR/end when ending\n"
    "  --unplug-after-sectors N  the controller leaves the bus after its N-th sector report\n"
    "  --unplug-after-commands N the controller leaves the bus after its N-th command report\n"
    "  --stall-sector N          the N-th and every later sector report is stalled\n"
    "  --stall-macro N           the N-th and every later macro report (0x04) set is stalled\n"
    "  --boot-keeps-chip-id      the boot loader shows the application's version number\n"
    "                            (0x3301) instead of 0x3300\n"
    "  --input-report INDEX:HEX  an input report (report id first) of collection INDEX, queued\n"
    "                            at every SIGUSR2\n"
    "  --udc NAME, --name NAME   the device controller to bind to and the gadget's name in\n"
    "                            configfs (ostrel): several bridges, each on its own\n";

constexpr std::size_t kMaxInputReportBytes = 64;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "INDEX:HEX": a collection index (one digit) and 1 to 64 bytes in hexadecimal.
std::optional<Options::InputReport> ParseInputReport(const std::string& text) {
    constexpr std::size_t kHexStart = 2;
    if (text.size() < kHexStart + 2 || text[1] != ':' || HexDigit(text[0]) < 0 ||
        HexDigit(text[0]) > 9 || (text.size() - kHexStart) % 2 != 0 ||
        (text.size() - kHexStart) / 2 > kMaxInputReportBytes)
        return std::nullopt;
    Options::InputReport report{static_cast<std::size_t>(HexDigit(text[0])), {}};
    for (std::size_t i = kHexStart; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        report.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return report;
}

std::optional<int> Count(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 1000)
        return std::nullopt;
    return static_cast<int>(value);
}

// The option's count in the options, or nothing for another option.
int* CountOption(Options& options, const std::string& argument) {
    if (argument == "--unplug-after-sectors")
        return &options.unplugAfterSectors;
    if (argument == "--unplug-after-commands")
        return &options.unplugAfterCommands;
    if (argument == "--stall-sector")
        return &options.stallSector;
    if (argument == "--stall-macro")
        return &options.stallMacro;
    return nullptr;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--boot-keeps-chip-id") {
            options.bootKeepsChipId = true;
            continue;
        }
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (next == nullptr)
            return std::nullopt;
        ++i;
        if (argument == "--flash-out") {
            options.flashOut = next;
        } else if (argument == "--state-out") {
            options.stateOut = next;
        } else if (argument == "--configfs") {
            options.configfs = next;
        } else if (argument == "--ffs-dir") {
            options.ffsDir = next;
        } else if (argument == "--udc") {
            options.udc = next;
        } else if (argument == "--name") {
            options.name = next;
        } else if (argument == "--input-report") {
            const auto report = ParseInputReport(next);
            if (!report)
                return std::nullopt;
            options.inputReports.push_back(*report);
        } else if (int* count = CountOption(options, argument)) {
            const auto value = Count(next);
            if (!value)
                return std::nullopt;
            *count = *value;
        } else {
            return std::nullopt;
        }
    }
    // One stall fault at a time.
    if (options.stallSector > 0 && options.stallMacro > 0)
        return std::nullopt;
    return options;
}

// The controller as it comes from the factory, as the demo shows it.
emulator::Config ControllerConfig(const Options& options) {
    emulator::Config config;
    config.bootIdentity = options.bootKeepsChipId ? emulator::BootIdentity::KeepsChipId
                                                  : emulator::BootIdentity::ReportsBootChipId;
    config.product = u"Ostrel M3 Gaming Mouse";
    config.manufacturer = u"Ostrel Peripherals";
    config.reEnumerationDelay = kReEnumerationDelay;
    config.clock = std::make_shared<platform::RealClock>();
    return config;
}

void Say(const std::string& line) {
    std::fprintf(stderr, "ostrel-gadget: %s\n", line.c_str());
}

const char* KindName(gadget::ControlAnswer::Kind kind) {
    switch (kind) {
        case gadget::ControlAnswer::Kind::Reply:
            return "reply";
        case gadget::ControlAnswer::Kind::TakeData:
            return "take data";
        case gadget::ControlAnswer::Kind::Ack:
            return "ack";
        case gadget::ControlAnswer::Kind::Stall:
            return "stall";
    }
    return "?";
}

// With OSTREL_GADGET_TRACE set, one line per control request.
void Trace(const gadget::SetupPacket& setup, const gadget::ControlAnswer& answer) {
    static const bool enabled = std::getenv("OSTREL_GADGET_TRACE") != nullptr;
    if (!enabled)
        return;
    char line[128];
    std::snprintf(line, sizeof line, "setup %02x %02x value %04x index %u length %u: %s",
                  setup.requestType, setup.request, setup.value, setup.index, setup.length,
                  KindName(answer.kind));
    Say(line);
}

// Moves the bytes of one control request through ep0 as the answer says.
void Answer(int ep0, gadget::ControlRequests& requests, const gadget::SetupPacket& setup) {
    const gadget::ControlAnswer answer = requests.OnSetup(setup);
    Trace(setup, answer);
    std::vector<uint8_t> data(setup.length);
    switch (answer.kind) {
        case gadget::ControlAnswer::Kind::Reply:
            if (::write(ep0, answer.bytes.data(), answer.bytes.size()) < 0)
                Say("reply not sent: " + std::string(std::strerror(errno)));
            return;
        case gadget::ControlAnswer::Kind::TakeData: {
            const ssize_t got = ::read(ep0, data.data(), data.size());
            if (got < 0) {
                Say("data stage lost: " + std::string(std::strerror(errno)));
                return;
            }
            data.resize(static_cast<std::size_t>(got));
            if (!requests.OnData(setup, data))
                Say("the controller did not take the report of " + std::to_string(got) +
                    " bytes after its data stage");
            return;
        }
        case gadget::ControlAnswer::Kind::Ack:
            (void)!::read(ep0, data.data(), 0);
            return;
        case gadget::ControlAnswer::Kind::Stall:
            // Reading for a request to the host, or writing for one from it, stalls ep0.
            if (setup.DeviceToHost())
                (void)!::read(ep0, data.data(), 0);
            else
                (void)!::write(ep0, data.data(), 0);
            return;
    }
}

// Reads the events waiting on ep0 and answers the requests among them.
bool ServeEvents(int ep0, gadget::ControlRequests& requests) {
    std::vector<uint8_t> bytes(gadget::kEventBytes * kEventBatch);
    const ssize_t got = ::read(ep0, bytes.data(), bytes.size());
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    bytes.resize(static_cast<std::size_t>(got));
    for (const gadget::Event& event : gadget::ParseEvents(bytes)) {
        if (event.type == gadget::EventType::Setup && event.setup.length <= kMaxControlBytes)
            Answer(ep0, requests, event.setup);
    }
    return true;
}

// Keeps the gadget on the bus while the controller is present, with its current version
// number; a new epoch while present is a re-enumeration that was missed between two looks.
class Presence {
  public:
    Presence(gadget::UsbGadget& usb, emulator::VirtualController& controller, std::string udc)
        : usb_(usb), controller_(controller), udc_(std::move(udc)) {}

    bool Follow() {
        const bool present = controller_.Present();
        const uint64_t epoch = controller_.Epoch();
        if (usb_.Bound() && (!present || epoch != epoch_)) {
            if (!usb_.Unbind())
                return false;
            Say("left the bus");
        }
        if (usb_.Bound() || !present)
            return true;
        const uint16_t release = controller_.ReportedChipId();
        if (!usb_.SetRelease(release) || !usb_.Bind(udc_))
            return false;
        epoch_ = epoch;
        char text[64];
        std::snprintf(text, sizeof text, "on the bus as version %04x", release);
        Say(text);
        return true;
    }

  private:
    gadget::UsbGadget& usb_;
    emulator::VirtualController& controller_;
    std::string udc_;
    uint64_t epoch_ = 0;
};

// Writes the controller's state into DIR/`moment` when the options ask for it.
bool WriteState(const Options& options, const emulator::VirtualController& controller,
                const char* moment) {
    if (!options.stateOut)
        return true;
    std::string error;
    const std::string folder = *options.stateOut + "/" + moment;
    if (gadget::WriteControllerState(folder, controller, error)) {
        Say("state written to " + folder);
        return true;
    }
    Say(error);
    return false;
}

int Serve(const Options& options, emulator::VirtualController& controller,
          gadget::ControlRequests& requests, const gadget::GadgetLayout& layout,
          const emulator::Config& config) {
    const auto udc = options.udc ? options.udc : gadget::FirstUdc("/sys");
    if (!udc) {
        Say("no USB device controller (load dummy_hcd)");
        return kExitFailed;
    }
    gadget::GadgetIdentity identity{config.vendorId,
                                    config.productId,
                                    controller.ReportedChipId(),
                                    platform::ToUtf8(config.manufacturer.value_or(u"")),
                                    platform::ToUtf8(config.product.value_or(u"")),
                                    "0001"};
    gadget::UsbGadget usb(options.configfs, options.name, options.ffsDir, identity);
    if (!usb.Ok() ||
        !usb.Describe(gadget::FunctionFsDescriptors(layout), gadget::FunctionFsStrings())) {
        Say(usb.Error());
        return kExitFailed;
    }
    gadget::InputPump inputs(options.ffsDir, layout, controller);
    Presence presence(usb, controller, *udc);
    while (g_stop == 0) {
        if (g_queueInputs != 0) {
            g_queueInputs = 0;
            for (const auto& report : options.inputReports)
                controller.QueueInputReport(report.index, report.bytes);
        }
        if (g_writeState != 0) {
            g_writeState = 0;
            WriteState(options, controller, "now");
        }
        if (!presence.Follow()) {
            Say("cannot bind or unbind the gadget: " + usb.Error());
            return kExitFailed;
        }
        pollfd ready{usb.Ep0(), POLLIN, 0};
        const int n = ::poll(&ready, 1, kPollMillis);
        if (n > 0 && !ServeEvents(usb.Ep0(), requests)) {
            Say("ep0 failed: " + std::string(std::strerror(errno)));
            return kExitFailed;
        }
    }
    return kExitOk;
}

bool WriteFlash(const std::string& file, const emulator::VirtualController& controller) {
    const std::vector<uint8_t> image = controller.Flash().image;
    if (!platform::WriteWholeFile(platform::FromUtf8(file), image)) {
        Say("cannot write the flash image to " + file);
        return false;
    }
    Say("flash image written to " + file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const emulator::Config config = ControllerConfig(*options);
    const auto layout = gadget::MakeGadgetLayout(config);
    if (!layout) {
        Say("the controller's layout cannot be presented as USB interfaces");
        return kExitFailed;
    }
    emulator::VirtualController controller(config);
    if (options->unplugAfterSectors > 0)
        controller.UnplugAfter(emulator::TransferKind::LargeSet, options->unplugAfterSectors);
    if (options->unplugAfterCommands > 0)
        controller.UnplugAfter(emulator::TransferKind::CommandSet, options->unplugAfterCommands);
    for (const auto& report : options->inputReports) {
        if (gadget::InterfaceOfCollection(*layout, report.index) == nullptr) {
            Say("no collection " + std::to_string(report.index) + " for the input report");
            return kExitUsage;
        }
    }
    gadget::ControlRequests requests(*layout, controller.Device());
    if (options->stallSector > 0)
        requests.SetStallFault({kSectorReportId, options->stallSector});
    if (options->stallMacro > 0)
        requests.SetStallFault({kMacroReportId, options->stallMacro});
    if (!WriteState(*options, controller, "power-up"))
        return kExitFailed;
    // Without SA_RESTART: a signal ends a blocking read or poll on ep0 at once.
    struct sigaction stop {};
    stop.sa_handler = Stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    struct sigaction queue {};
    queue.sa_handler = QueueInputs;
    sigemptyset(&queue.sa_mask);
    sigaction(SIGUSR2, &queue, nullptr);
    struct sigaction state {};
    state.sa_handler = WriteStateNow;
    sigemptyset(&state.sa_mask);
    sigaction(SIGUSR1, &state, nullptr);
    const int status = Serve(*options, controller, requests, *layout, config);
    if (options->flashOut && !WriteFlash(*options->flashOut, controller))
        return kExitFailed;
    if (!WriteState(*options, controller, "end"))
        return kExitFailed;
    return status;
}
