// ostrel-flash-demo: ostrel-flash itself (the same tool, streams and Ctrl-C handling) against
// virtual controllers on an in-process bus, for trying the production line without hardware.
//
//   ostrel-flash-demo [OPTION...] -- ARGUMENTS OF OSTREL-FLASH
//
// The controllers are "Ostrel M3 Gaming Mouse" by "Ostrel Peripherals", chip 0x3301, firmware 21,
// at the ports 1-4.1, 1-4.2, ... of a hub, with the pace of real hardware (3 ms per transfer, 0.7 s
// to re-enumerate).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flash_tool.h"
#include "cli/standard_output.h"
#include "emulator/virtual_controller.h"
#include "firmware/embedded_firmware.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hid_bus.h"
#include "platform/scripted_clock.h"
#include "platform/simbus.h"
#include "platform/worker.h"
#include "tools/ostrel-demo/expected_image.h"

namespace {

using platform::Millis;

// Exit status for options that cannot be read; the usage text goes to stderr.
constexpr int kUsageError = 2;
// Both --controllers and the K of each K:VALUE option must fall within 1 to this value.
constexpr int kMaxControllers = 32;
constexpr Millis kTransferLatency{3};
constexpr Millis kReEnumerationDelay{700};
// A pull-out fault unplugs the controller after this many large sets, which the usage text calls
// its 4th sector.
constexpr int kPullOutAfterSectors = 4;
constexpr double kMillisPerSecond = 1000.0;

const char* const kUsage =
    "usage: ostrel-flash-demo [OPTION...] -- ARGUMENTS OF OSTREL-FLASH\n"
    "  --controllers N      N virtual controllers (1 to 32, default 1) at ports 1-4.1 to 1-4.N\n"
    "  --clock real|fast    the real clock (default), or a virtual one that runs at once\n"
    "  --boot-loader K      controller K powers up in its boot loader\n"
    "  --fault K:KIND       refuse-boot: K refuses the boot request; pull-out: K is pulled out\n"
    "                       after its 4th sector; no-access: this user may not open K\n"
    "  --plug K:SECONDS     K is plugged in only at that time\n"
    "  --unplug K:SECONDS   K is unplugged at that time\n"
    "  --replug K:SECONDS   K is plugged in again at that time\n"
    "  --interrupt-at SECONDS  the demo sends itself SIGINT (Ctrl-C) at that time\n"
    "  --verify             at the end, tell on stderr whether each controller holds the\n"
    "                       firmware that the program carries\n";

enum class Fault { None, RefuseBoot, PullOut, NoAccess };

struct Timed {
    int controller;
    Millis at;
};

struct DemoOptions {
    int controllers = 1;
    bool fastClock = false;
    bool verify = false;
    std::vector<int> inBootLoader;
    std::vector<std::pair<int, Fault>> faults;
    std::vector<Timed> plugs;
    std::vector<Timed> unplugs;
    std::vector<Timed> replugs;
    std::vector<Millis> interrupts;
    std::vector<std::string_view> toolArguments;
};

// Parses on a copy, because strtod needs a terminated string. It rejects empty text, trailing
// characters, negatives and NaN, since NaN fails value >= 0. For example, "2.5" gives 2.5, while
// "2s" and "-1" give nothing.
std::optional<double> Number(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || !(value >= 0))
        return std::nullopt;
    return value;
}

// Truncates toward zero: 1.2345 seconds gives 1234 ms.
Millis ToMillis(double seconds) {
    return Millis(static_cast<long long>(seconds * kMillisPerSecond));
}

// "K:VALUE" with K from 1 to `controllers`.
std::optional<std::pair<int, std::string_view>> Pair(std::string_view text) {
    // Splits at the first colon. K must be a whole number from 1 to kMaxControllers, so "3:1.5"
    // gives (3, "1.5") and "0:1" or "2.5:1" give nothing. The value after the colon is left for
    // the caller to check.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto k = Number(text.substr(0, colon));
    if (!k || *k < 1 || *k > kMaxControllers || *k != static_cast<int>(*k))
        return std::nullopt;
    return std::make_pair(static_cast<int>(*k), text.substr(colon + 1));
}

// Both the controller and the seconds must parse; "2:" fails because Number rejects empty text.
std::optional<Timed> TimedPair(std::string_view text) {
    const auto pair = Pair(text);
    const auto seconds = pair ? Number(pair->second) : std::nullopt;
    if (!seconds)
        return std::nullopt;
    return Timed{pair->first, ToMillis(*seconds)};
}

std::optional<Fault> FaultOf(std::string_view kind) {
    if (kind == "refuse-boot")
        return Fault::RefuseBoot;
    if (kind == "pull-out")
        return Fault::PullOut;
    if (kind == "no-access")
        return Fault::NoAccess;
    return std::nullopt;
}

// Reads the demo's options; nothing on a usage error.
std::optional<DemoOptions> Parse(int argc, char** argv) {
    // Only --verify stands alone; every other option takes the next argument as its value. A
    // missing value, a bad value or an unknown argument before "--" makes the whole parse fail.
    DemoOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--verify") {
            options.verify = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string_view value = argv[++i];
        // A repeated --controllers keeps the last value; the list options keep every occurrence.
        if (argument == "--controllers") {
            const auto n = Number(value);
            if (!n || *n < 1 || *n > kMaxControllers || *n != static_cast<int>(*n))
                return std::nullopt;
            options.controllers = static_cast<int>(*n);
        } else if (argument == "--clock") {
            if (value != "real" && value != "fast")
                return std::nullopt;
            options.fastClock = value == "fast";
        } else if (argument == "--boot-loader") {
            const auto k = Number(value);
            if (!k)
                return std::nullopt;
            options.inBootLoader.push_back(static_cast<int>(*k));
        } else if (argument == "--fault") {
            const auto pair = Pair(value);
            const auto fault = pair ? FaultOf(pair->second) : std::nullopt;
            if (!fault)
                return std::nullopt;
            options.faults.emplace_back(pair->first, *fault);
        } else if (argument == "--plug" || argument == "--unplug" || argument == "--replug") {
            const auto timed = TimedPair(value);
            if (!timed)
                return std::nullopt;
            auto& list = argument == "--plug"     ? options.plugs
                         : argument == "--unplug" ? options.unplugs
                                                  : options.replugs;
            list.push_back(*timed);
        } else if (argument == "--interrupt-at") {
            const auto seconds = Number(value);
            if (!seconds)
                return std::nullopt;
            options.interrupts.push_back(ToMillis(*seconds));
        } else {
            return std::nullopt;
        }
    }
    // Everything after "--" goes to the tool unchanged. Without "--", the tool gets no arguments.
    for (; i < argc; ++i) options.toolArguments.emplace_back(argv[i]);
    return options;
}

// A controller whose nodes this user may not open (no udev rule).
class NoAccess final : public platform::SimDevice {
  public:
    // Forwards every call to the wrapped controller, except that the interfaces it reports are
    // marked not permitted.
    explicit NoAccess(std::shared_ptr<platform::SimDevice> inner) : inner_(std::move(inner)) {}
    std::vector<platform::SimInterface> Interfaces() override {
        auto interfaces = inner_->Interfaces();
        for (auto& ifc : interfaces) ifc.permitted = false;
        return interfaces;
    }
    bool Present() override { return inner_->Present(); }
    uint64_t Epoch() override { return inner_->Epoch(); }
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override {
        return inner_->SetFeature(index, data, length);
    }
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override {
        return inner_->GetFeature(index, data, length);
    }

  private:
    std::shared_ptr<platform::SimDevice> inner_;
};

bool Has(const std::vector<int>& list, int k) {
    for (int value : list) {
        if (value == k)
            return true;
    }
    return false;
}

class Demo {
  public:
    // The fast clock is virtual and the real one follows wall time. clock_ wraps whichever is
    // chosen so that scheduled plug, unplug and interrupt actions run against it.
    explicit Demo(const DemoOptions& options)
        : options_(options),
          inner_(options.fastClock
                     ? std::shared_ptr<platform::Clock>(std::make_shared<platform::VirtualClock>())
                     : std::make_shared<platform::RealClock>()),
          clock_(std::make_shared<platform::ScriptedClock>(inner_)),
          bus_(std::make_shared<platform::SimBus>()) {
        // The clock and bus are installed before any controller is made or attached.
        platform::InstallClock(inner_);
        platform::InstallHidBus(bus_);
        // Every --plug, --unplug, --replug and --interrupt-at time is counted from this instant.
        const Millis start = inner_->Now();
        for (int k = 1; k <= options.controllers; ++k) AddController(k, start);
        for (const Millis at : options.interrupts)
            clock_->At(start + at, [] { std::raise(SIGINT); });
    }

    // Tears down in the reverse order of setup: controllers are released and workers awaited
    // before the bus drops its devices and both globals are cleared.
    ~Demo() {
        for (auto& controller : controllers_) controller->Release();
        platform::WaitForWorkers();
        bus_->DetachAll();
        platform::InstallHidBus(nullptr);
        platform::InstallClock(nullptr);
    }

    int Run() {
        cli::StandardOutput out(platform::StandardStream::Out);
        cli::StandardOutput err(platform::StandardStream::Err);
        cli::ProcessInterrupts interrupts;
        // The tool gets the same bus as the controllers but the scripted clock, and it calls
        // itself ostrel-flash in its messages.
        cli::ToolEnvironment environment;
        environment.bus = bus_;
        environment.clock = clock_;
        environment.firmware = firmware::EmbeddedFirmware();
        environment.out = &out;
        environment.err = &err;
        environment.interrupts = &interrupts;
        environment.programName = "ostrel-flash";
        const int status = cli::RunFlashTool(options_.toolArguments, environment);
        // Verification only writes to stderr; the tool's exit status is returned unchanged.
        if (options_.verify)
            Verify();
        return status;
    }

  private:
    // K counts from 1. A no-access fault wraps the device anew on each call; otherwise the
    // controller's own device is returned.
    std::shared_ptr<platform::SimDevice> DeviceOf(int k) const {
        const auto& controller = *controllers_[k - 1];
        for (const auto& [which, fault] : options_.faults) {
            if (which == k && fault == Fault::NoAccess)
                return std::make_shared<NoAccess>(controller.Device());
        }
        return controller.Device();
    }

    void AddController(int k, Millis start) {
        emulator::Config config;
        config.product = u"Ostrel M3 Gaming Mouse";
        config.manufacturer = u"Ostrel Peripherals";
        config.usbPort = "1-4." + std::to_string(k);
        // Instance ids follow K as well, so K = 3 gets 0x4D000003.
        config.portDigit = static_cast<char>('0' + k);
        config.instanceId = 0x4D000000u + static_cast<uint32_t>(k);
        config.transferLatency = kTransferLatency;
        config.reEnumerationDelay = kReEnumerationDelay;
        config.startInBootLoader = Has(options_.inBootLoader, k);
        // Controllers time their transfers on the underlying clock, not on the scripted wrapper.
        config.clock = inner_;
        // The controller is pushed before DeviceOf can run, so controllers_[k - 1] is this one.
        // Each controller has its own heap object, so the references captured below stay valid as
        // the vector grows.
        controllers_.push_back(std::make_unique<emulator::VirtualController>(config));
        emulator::VirtualController& controller = *controllers_.back();
        // A controller may carry several faults, and each is applied.
        for (const auto& [which, fault] : options_.faults) {
            if (which != k)
                continue;
            if (fault == Fault::RefuseBoot)
                controller.RefuseBootRequest(true);
            if (fault == Fault::PullOut)
                controller.UnplugAfter(emulator::TransferKind::LargeSet, kPullOutAfterSectors);
        }
        // Any --plug for K keeps it off the bus at start. Each such option schedules its own
        // attach, and DeviceOf is called when that attach runs.
        bool later = false;
        for (const Timed& plug : options_.plugs) {
            if (plug.controller == k) {
                later = true;
                clock_->At(start + plug.at, [this, k] { bus_->Attach(DeviceOf(k)); });
            }
        }
        if (!later)
            bus_->Attach(DeviceOf(k));
        for (const Timed& unplug : options_.unplugs) {
            if (unplug.controller == k)
                clock_->At(start + unplug.at, [&controller] { controller.Unplug(); });
        }
        for (const Timed& replug : options_.replugs) {
            if (replug.controller == k)
                clock_->At(start + replug.at, [&controller] { controller.Replug(); });
        }
    }

    void Verify() const {
        // The expected image is built once from the embedded firmware over the image area and
        // compared with every controller in turn.
        const auto expected =
            demo::ExpectedFlashImage(firmware::EmbeddedFirmware(), demo::kImageAreaBytes);
        for (std::size_t i = 0; i < controllers_.size(); ++i) {
            const auto flash = controllers_[i]->Flash();
            const auto difference = demo::FirstDifference(flash.image, expected);
            // The port name is rebuilt from the index the same way AddController built it.
            const std::string port = "1-4." + std::to_string(i + 1);
            if (difference) {
                std::fprintf(stderr, "demo: %s does not hold the carried firmware (byte 0x%zx)\n",
                             port.c_str(), *difference);
            } else {
                std::fprintf(stderr,
                             "demo: %s holds the carried firmware (%zu bytes compared), runs %s\n",
                             port.c_str(), expected.size(),
                             controllers_[i]->CurrentMode() == emulator::Mode::Application
                                 ? "it"
                                 : "its boot loader");
            }
        }
    }

    // A reference: the options must outlive the Demo, as they do in main.
    const DemoOptions& options_;
    std::shared_ptr<platform::Clock> inner_;
    std::shared_ptr<platform::ScriptedClock> clock_;
    std::shared_ptr<platform::SimBus> bus_;
    std::vector<std::unique_ptr<emulator::VirtualController>> controllers_;
};

}  // namespace

int main(int argc, char** argv) {
    platform::CountInterrupts();
    const std::optional<DemoOptions> options = Parse(argc, argv);
    // A parse failure runs no controller and no tool.
    if (!options) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    Demo demo(*options);
    return demo.Run();
}
