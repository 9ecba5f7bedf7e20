// ostrel-bench parallel: the command-line updater writing N virtual controllers at once on the
// real clock, with the controllers' pace of real hardware (3 ms per transfer, 0.7 s to
// re-enumerate). The wall time from the start to the last result, and the CPU time of the whole
// process (the tool, the bus and the controllers' model) per controller updated.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measure.h"
#include "bench/scenarios.h"
#include "cli/flash_tool.h"
#include "emulator/virtual_controller.h"
#include "firmware/embedded_firmware.h"
#include "platform/hid_bus.h"
#include "platform/simbus.h"
#include "platform/worker.h"
#include "tools/ostrel-demo/expected_image.h"

namespace bench {
namespace {

// These set the pace of real hardware: each transfer takes 3 ms, and a controller needs 0.7 s to
// come back after re-enumerating.
constexpr platform::Millis kTransferLatency{3};
constexpr platform::Millis kReEnumerationDelay{700};
constexpr double kMicrosPerSecond = 1e6;
constexpr double kMillisPerSecond = 1e3;

// Collects the tool's output instead of printing it, so only the result line reaches stdout; the
// collected text is shown on failure.
class Discard final : public cli::Output {
  public:
    void Write(std::string_view text) override { text_ += text; }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace

int RunParallelUpdate(const ParallelOptions& options) {
    // One real clock is shared by every controller and by the tool.
    auto clock = std::make_shared<platform::RealClock>();
    auto bus = std::make_shared<platform::SimBus>();
    // The bus is installed for the run and uninstalled with nullptr once the controllers are gone.
    platform::InstallHidBus(bus);
    std::vector<std::unique_ptr<emulator::VirtualController>> controllers;
    for (int k = 1; k <= options.controllers; ++k) {
        emulator::Config config;
        // Each controller gets its own port "1-4.k" and instance id, but the port digit repeats
        // past nine: k = 12 gives '2'.
        config.usbPort = "1-4." + std::to_string(k);
        config.portDigit = static_cast<char>('0' + k % 10);
        config.instanceId = 0x4D000000u + static_cast<uint32_t>(k);
        config.transferLatency = kTransferLatency;
        config.reEnumerationDelay = kReEnumerationDelay;
        config.clock = clock;
        controllers.push_back(std::make_unique<emulator::VirtualController>(config));
        bus->Attach(controllers.back()->Device());
    }
    Discard out;
    Discard err;
    cli::ToolEnvironment environment;
    environment.bus = bus;
    environment.clock = clock;
    environment.firmware = firmware::EmbeddedFirmware();
    environment.out = &out;
    environment.err = &err;
    const std::vector<std::string_view> arguments{"update", "--all", "--json", "-q"};

    // CPU and wall time bracket only the tool's run, so building the controllers is not counted.
    const CpuTimes cpuBefore = ProcessCpu();
    const int64_t start = SteadyMicros();
    const int status = cli::RunFlashTool(arguments, environment);
    const double seconds = static_cast<double>(SteadyMicros() - start) / kMicrosPerSecond;
    const CpuTimes cpuAfter = ProcessCpu();

    const auto expected =
        demo::ExpectedFlashImage(firmware::EmbeddedFirmware(), demo::kImageAreaBytes);
    long holding = 0;
    for (const auto& controller : controllers) {
        // A controller counts as holding the image when its flash shows no difference from the
        // expected image.
        if (!demo::FirstDifference(controller->Flash().image, expected))
            ++holding;
    }
    // Controllers are released and background workers awaited before the bus is emptied.
    for (auto& controller : controllers) controller->Release();
    platform::WaitForWorkers();
    bus->DetachAll();
    platform::InstallHidBus(nullptr);

    // For example, 0.6 CPU seconds over 4 controllers gives 150.0 ms per update.
    const double cpu = cpuAfter.Total() - cpuBefore.Total();
    ResultLine("parallel")
        .Add("controllers", static_cast<long>(options.controllers))
        .Add("status", static_cast<long>(status))
        .Add("holding_image", holding)
        .Add("seconds", seconds, 3)
        .Add("cpu_seconds", cpu, 3)
        .Add("cpu_ms_per_update", cpu * kMillisPerSecond / options.controllers, 1)
        .Print();
    // The result line is printed even on failure. The run fails on a nonzero exit status or on any
    // controller without the image, and the tool's collected stdout follows the message.
    if (status != 0 || holding != options.controllers) {
        std::fprintf(stderr, "ostrel-bench parallel: exit status %d, %ld of %d hold the image\n%s",
                     status, holding, options.controllers, out.Text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace bench
