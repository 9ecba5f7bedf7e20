// Attach to first command: a virtual controller is attached to the process's SimBus while the
// real window polls on the real clock; the time runs until the first transfer reaches the
// controller. Each plug gets a fresh window, as a fresh start of the program would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <thread>
#include <vector>

#include "bench/bench_window.h"
#include "bench/measure.h"
#include "bench/scenarios.h"
#include "bench/sim_devices.h"
#include "emulator/device_codes.h"
#include "emulator/virtual_controller.h"
#include "platform/worker.h"

namespace bench {
namespace {

using std::chrono::microseconds;

// Poll ticks the window runs before the plug, so that polling is in its steady state.
constexpr int kSettleTicks = 3;
constexpr platform::Millis kBenchPeriod{10};
constexpr int64_t kPollPeriodMicros = 20'000;
// A plug that has seen no transfer after this long counts as failed.
constexpr int64_t kGiveUpMicros = 10'000'000;
constexpr microseconds kSettleWaitStep{500};
// Gives each plug's controller paths of its own.
constexpr uint32_t kInstanceStep = 0x10;
constexpr double kMicrosPerMilli = 1000.0;

struct PlugTimes {
    int64_t attach = 0;              // steady-clock microseconds
    int64_t tick = 0;                // start of the poll tick that served the controller
    int64_t first = 0;               // start of the first transfer
    bool versionQueryFirst = false;  // the transfer log's first entry is the version query
    bool logAgrees = false;          // and it was logged in the millisecond of the probe or later
};

// The first entry of the controller's log: the firmware-version query (0xC4 0x08) set on the
// command interface.
bool IsVersionQuery(const emulator::TransferRecord& record) {
    return record.kind == emulator::TransferKind::CommandSet &&
           record.bytes.size() > emulator::kCommandCodeByte + 1 &&
           record.bytes[emulator::kCommandCodeByte] == emulator::kCmdControl &&
           record.bytes[emulator::kCommandCodeByte + 1] == emulator::kSubVersion;
}

// The start of the last poll tick at or before `moment`, or 0.
int64_t TickBefore(const std::vector<int64_t>& ticks, int64_t moment) {
    int64_t found = 0;
    for (int64_t tick : ticks) {
        if (tick <= moment)
            found = tick;
    }
    return found;
}

std::optional<PlugTimes> PlugOnce(platform::ui::Backend& backend, platform::SimBus& bus, int plug,
                                  int64_t phaseMicros) {
    emulator::Config config;
    config.clock = platform::SharedCurrentClock();
    config.instanceId += static_cast<uint32_t>(plug) * kInstanceStep;
    emulator::VirtualController controller(config);
    auto probe = std::make_shared<FirstTransferProbe>(controller.Device());

    std::atomic<int64_t> attachMicros{0};
    std::atomic<int> deviceId{0};
    std::jthread plugger;
    const int64_t startMicros = SteadyMicros();

    BenchWindow::Hooks hooks;
    hooks.initialised = [&](BenchWindow& window) {
        plugger = std::jthread([&, phaseMicros](std::stop_token stop) {
            while (window.PollTicks() < kSettleTicks) {
                if (stop.stop_requested())
                    return;
                std::this_thread::sleep_for(kSettleWaitStep);
            }
            std::this_thread::sleep_for(microseconds(phaseMicros));
            attachMicros = SteadyMicros();
            deviceId = bus.Attach(probe);
        });
    };
    hooks.benchTick = [&](BenchWindow& window) {
        if (probe->FirstTransferMicros() || SteadyMicros() - startMicros > kGiveUpMicros)
            window.EndDialog(0);
    };

    std::vector<int64_t> ticks;
    int boxes = 0;
    {
        BenchWindow window(backend, hooks, kBenchPeriod);
        window.DoModal();
        plugger.request_stop();
        if (plugger.joinable())
            plugger.join();
        ticks = window.PollTickTimes();
        boxes = window.BoxesAsked();
    }
    if (deviceId != 0)
        bus.Detach(deviceId);
    platform::WaitForWorkers();

    const auto first = probe->FirstTransferMicros();
    if (!first || attachMicros == 0) {
        std::fprintf(stderr, "ostrel-bench: plug %d: no transfer reached the controller\n", plug);
        return std::nullopt;
    }
    if (boxes != 0)
        std::fprintf(stderr, "ostrel-bench: plug %d: %d box(es) asked for\n", plug, boxes);

    PlugTimes times;
    times.attach = attachMicros;
    times.first = *first;
    times.tick = TickBefore(ticks, *first);
    const auto log = controller.Log().All();
    if (!log.empty()) {
        times.versionQueryFirst = IsVersionQuery(log.front());
        times.logAgrees =
            log.front().time.count() >= *first / static_cast<int64_t>(kMicrosPerMilli);
    }
    return times;
}

double Millis(int64_t micros) {
    return static_cast<double>(micros) / kMicrosPerMilli;
}

void PrintSummary(const char* name, const AttachOptions& options, std::vector<double> values) {
    const Summary s = Summarize(std::move(values));
    ResultLine(name)
        .Add("others", static_cast<long>(options.others))
        .Add("plugs", static_cast<long>(s.count))
        .Add("median_ms", s.median)
        .Add("p90_ms", s.p90)
        .Add("min_ms", s.min)
        .Add("max_ms", s.max)
        .Print();
}

}  // namespace

int RunAttachLatency(platform::ui::Backend& backend, const AttachOptions& options) {
    auto bus = std::make_shared<platform::SimBus>();
    ProcessBus processBus(bus);
    AttachPlainDevices(*bus, options.others);

    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int64_t> phase(0, kPollPeriodMicros - 1);
    std::vector<double> total, waitForTick, inTick;
    int failed = 0;
    int unexpectedFirst = 0;
    for (int plug = 0; plug < options.plugs; ++plug) {
        const auto times = PlugOnce(backend, *bus, plug, phase(random));
        if (!times) {
            ++failed;
            continue;
        }
        if (!times->versionQueryFirst || !times->logAgrees)
            ++unexpectedFirst;
        // A tick already running when the controller came may list it: no wait then.
        const int64_t served = std::max(times->tick, times->attach);
        total.push_back(Millis(times->first - times->attach));
        waitForTick.push_back(Millis(served - times->attach));
        inTick.push_back(Millis(times->first - served));
    }
    PrintSummary("attach_to_first_command", options, total);
    PrintSummary("attach_wait_for_tick", options, waitForTick);
    PrintSummary("attach_tick_to_first_command", options, inTick);
    ResultLine("attach_checks")
        .Add("others", static_cast<long>(options.others))
        .Add("failed_plugs", static_cast<long>(failed))
        .Add("first_log_entry_not_version_query", static_cast<long>(unexpectedFirst))
        .Print();
    return failed == 0 && unexpectedFirst == 0 ? 0 : 1;
}

}  // namespace bench
