// Attach to first command: a controller is plugged in while the real window waits on the real
// clock, and the time runs until the first transfer reaches it. The window waits on the bus's
// watch (SimBus's events, or an inotify watch of a hidraw fixture tree's device folder), or, with
// --poll, on a bus that cannot watch, polling every 20 ms. Each plug gets a fresh window, as a
// fresh start of the program would.
//
// SimBus: a virtual controller, attached from another thread; its first transfer must be the
// firmware-version query. hidraw: the controller's two nodes are written into the fixture tree
// from another thread, and the plug-in is the moment its first device node appeared (the node
// file's change time); the transfers are the feature-report requests on its nodes, which fail
// (the nodes are plain files), so the window's selection then runs its retries before the plug
// ends.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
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

// The window waits this long before the plug (three poll periods), so that its waiting is in
// its steady state.
constexpr microseconds kSettleTime{60'000};
constexpr platform::Millis kBenchPeriod{10};
constexpr int64_t kPollPeriodMicros = 20'000;
// A plug that has seen no transfer after this long counts as failed.
constexpr int64_t kGiveUpMicros = 10'000'000;
constexpr microseconds kSettleWaitStep{500};
// Gives each plug's virtual controller paths of its own.
constexpr uint32_t kInstanceStep = 0x10;
constexpr double kMicrosPerMilli = 1000.0;
// hidraw: the number of a node's feature-report set request (HIDIOCSFEATURE).
constexpr unsigned kSetFeatureNumber = 0x06;

struct PlugTimes {
    int64_t attach = 0;              // steady-clock microseconds
    int64_t wake = 0;                // start of the poll tick or wake-up that served it
    int64_t first = 0;               // start of the first transfer
    bool versionQueryFirst = false;  // the first transfer is the version query
};

// The first transfer's bytes are the firmware-version query (0xC4 0x08) on the command report.
bool IsVersionQuery(const uint8_t* bytes, std::size_t length) {
    return length > emulator::kCommandCodeByte + 1 &&
           bytes[emulator::kCommandCodeByte] == emulator::kCmdControl &&
           bytes[emulator::kCommandCodeByte + 1] == emulator::kSubVersion;
}

// The start of the last poll tick or wake-up at or before `moment`, or 0.
int64_t WakeBefore(const std::vector<int64_t>& wakes, int64_t moment) {
    int64_t found = 0;
    for (int64_t wake : wakes) {
        if (wake <= moment)
            found = wake;
    }
    return found;
}

// Notes the first feature-report request on the hidraw fixture's nodes, and fails every one as a
// device that stalls it.
class HidrawProbe {
  public:
    void Reset() {
        first_ = 0;
        versionQuery_ = false;
    }
    int Request(unsigned long request, const uint8_t* buffer) {
        int64_t none = 0;
        const int64_t now = SteadyMicros();
        if (first_.compare_exchange_strong(none, now)) {
            versionQuery_ =
                _IOC_NR(request) == kSetFeatureNumber && IsVersionQuery(buffer, _IOC_SIZE(request));
        }
        errno = EPIPE;
        return -1;
    }
    std::optional<int64_t> First() const {
        const int64_t first = first_.load();
        return first == 0 ? std::nullopt : std::optional<int64_t>(first);
    }
    bool VersionQueryFirst() const { return versionQuery_.load(); }

  private:
    std::atomic<int64_t> first_{0};
    std::atomic<bool> versionQuery_{false};
};

// One plug: the controller comes, the window serves it, the controller goes.
class Plugger {
  public:
    virtual ~Plugger() = default;
    // On the plugging thread; the steady-clock microseconds of the plug-in.
    virtual int64_t Plug(int plug) = 0;
    virtual void Unplug() = 0;  // once the window has ended
    virtual std::optional<int64_t> FirstTransfer() const = 0;
    virtual bool VersionQueryFirst() const = 0;
};

class SimPlugger final : public Plugger {
  public:
    explicit SimPlugger(platform::SimBus& bus) : bus_(bus) {}
    void Prepare(int plug) {
        emulator::Config config;
        config.clock = platform::SharedCurrentClock();
        config.instanceId += static_cast<uint32_t>(plug) * kInstanceStep;
        controller_ = std::make_unique<emulator::VirtualController>(config);
        probe_ = std::make_shared<FirstTransferProbe>(controller_->Device());
    }
    int64_t Plug(int) override {
        const int64_t now = SteadyMicros();
        deviceId_ = bus_.Attach(probe_);
        return now;
    }
    void Unplug() override {
        if (deviceId_ != 0)
            bus_.Detach(deviceId_);
        deviceId_ = 0;
        platform::WaitForWorkers();
    }
    std::optional<int64_t> FirstTransfer() const override { return probe_->FirstTransferMicros(); }
    bool VersionQueryFirst() const override {
        const auto log = controller_->Log().All();
        if (log.empty() || log.front().kind != emulator::TransferKind::CommandSet)
            return false;
        return IsVersionQuery(log.front().bytes.data(), log.front().bytes.size());
    }

  private:
    platform::SimBus& bus_;
    std::unique_ptr<emulator::VirtualController> controller_;
    std::shared_ptr<FirstTransferProbe> probe_;
    std::atomic<platform::SimBus::DeviceId> deviceId_{0};
};

class HidrawPlugger final : public Plugger {
  public:
    HidrawPlugger(hidraw_test::SysfsTree& tree, HidrawProbe& probe, int firstNode)
        : tree_(tree), probe_(probe), firstNode_(firstNode) {}
    int64_t Plug(int) override {
        const int64_t before = SteadyMicros();
        folders_ = AddControllerNodes(tree_, firstNode_);
        // The node file is written last, as the kernel makes the device node once the rest of
        // sysfs is in place: the fixture's writing of sysfs is no part of the wait.
        struct stat node {};
        const std::string name = "hidraw" + std::to_string(firstNode_);
        if (::stat((tree_.Dev() / name).c_str(), &node) != 0)
            return before;
        const auto wallNow = std::chrono::system_clock::now().time_since_epoch();
        const int64_t steadyNow = SteadyMicros();
        const int64_t wallMicros =
            std::chrono::duration_cast<std::chrono::microseconds>(wallNow).count();
        const int64_t madeMicros =
            static_cast<int64_t>(node.st_ctim.tv_sec) * 1'000'000 + node.st_ctim.tv_nsec / 1000;
        return std::max(before, steadyNow - (wallMicros - madeMicros));
    }
    void Unplug() override {
        platform::WaitForWorkers();
        for (std::size_t i = 0; i < folders_.size(); ++i)
            tree_.RemoveHidNode(folders_[i], firstNode_ + static_cast<int>(i));
        folders_.clear();
        probe_.Reset();
    }
    std::optional<int64_t> FirstTransfer() const override { return probe_.First(); }
    bool VersionQueryFirst() const override { return probe_.VersionQueryFirst(); }

  private:
    hidraw_test::SysfsTree& tree_;
    HidrawProbe& probe_;
    int firstNode_;
    std::vector<std::filesystem::path> folders_;
};

std::optional<PlugTimes> PlugOnce(platform::ui::Backend& backend, Plugger& plugger, int plug,
                                  int64_t phaseMicros) {
    std::atomic<int64_t> attachMicros{0};
    std::atomic<bool> initialised{false};
    std::jthread plugging;
    const int64_t startMicros = SteadyMicros();

    BenchWindow::Hooks hooks;
    hooks.initialised = [&](BenchWindow&) {
        initialised = true;
        plugging = std::jthread([&, phaseMicros](std::stop_token stop) {
            const auto until = std::chrono::steady_clock::now() + kSettleTime;
            while (std::chrono::steady_clock::now() < until) {
                if (stop.stop_requested())
                    return;
                std::this_thread::sleep_for(kSettleWaitStep);
            }
            std::this_thread::sleep_for(microseconds(phaseMicros));
            attachMicros = plugger.Plug(plug);
        });
    };
    hooks.benchTick = [&](BenchWindow& window) {
        if (plugger.FirstTransfer() || SteadyMicros() - startMicros > kGiveUpMicros)
            window.EndDialog(0);
    };

    std::vector<int64_t> wakes;
    int boxes = 0;
    {
        BenchWindow window(backend, hooks, kBenchPeriod);
        window.DoModal();
        plugging.request_stop();
        if (plugging.joinable())
            plugging.join();
        wakes = window.WakeTimes();
        boxes = window.BoxesAsked();
    }
    const auto first = plugger.FirstTransfer();
    PlugTimes times;
    times.versionQueryFirst = plugger.VersionQueryFirst();
    plugger.Unplug();

    if (!first || attachMicros == 0) {
        std::fprintf(stderr, "ostrel-bench: plug %d: no transfer reached the controller\n", plug);
        return std::nullopt;
    }
    if (boxes != 0)
        std::fprintf(stderr, "ostrel-bench: plug %d: %d box(es) asked for\n", plug, boxes);
    times.attach = attachMicros;
    times.first = *first;
    times.wake = WakeBefore(wakes, *first);
    return times;
}

double Millis(int64_t micros) {
    return static_cast<double>(micros) / kMicrosPerMilli;
}

void PrintSummary(const char* name, const AttachOptions& options, std::vector<double> values) {
    const Summary s = Summarize(std::move(values));
    ResultLine(name)
        .Add("bus", BusName(options.bus))
        .Add("waiting", options.poll ? "poll" : "events")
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
    HidrawProbe hidrawProbe;
    TestBusOptions busOptions;
    busOptions.watches = !options.poll;
    busOptions.featureIoctl = [&hidrawProbe](int, unsigned long request, uint8_t* buffer) {
        return hidrawProbe.Request(request, buffer);
    };
    TestBus testBus = MakeTestBus(options.bus, options.others, busOptions);
    ProcessBus processBus(testBus.bus);
    std::unique_ptr<Plugger> plugger;
    SimPlugger* sim = nullptr;
    if (options.bus == BusKind::Sim) {
        auto simPlugger = std::make_unique<SimPlugger>(*testBus.sim);
        sim = simPlugger.get();
        plugger = std::move(simPlugger);
    } else {
        plugger = std::make_unique<HidrawPlugger>(*testBus.tree, hidrawProbe, options.others);
    }

    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int64_t> phase(0, kPollPeriodMicros - 1);
    std::vector<double> total, waitForWake, inRefresh;
    int failed = 0;
    int unexpectedFirst = 0;
    for (int plug = 0; plug < options.plugs; ++plug) {
        if (sim)
            sim->Prepare(plug);
        const auto times = PlugOnce(backend, *plugger, plug, phase(random));
        if (!times) {
            ++failed;
            continue;
        }
        if (!times->versionQueryFirst)
            ++unexpectedFirst;
        // A refresh already running when the controller came may list it: no wait then.
        const int64_t served = std::max(times->wake, times->attach);
        total.push_back(Millis(times->first - times->attach));
        waitForWake.push_back(Millis(served - times->attach));
        inRefresh.push_back(Millis(times->first - served));
    }
    PrintSummary("attach_to_first_command", options, total);
    PrintSummary("attach_wait_for_wake", options, waitForWake);
    PrintSummary("attach_wake_to_first_command", options, inRefresh);
    ResultLine("attach_checks")
        .Add("bus", BusName(options.bus))
        .Add("waiting", options.poll ? "poll" : "events")
        .Add("others", static_cast<long>(options.others))
        .Add("failed_plugs", static_cast<long>(failed))
        .Add("first_transfer_not_version_query", static_cast<long>(unexpectedFirst))
        .Print();
    // On SimBus the first transfer must be the version query; the hidraw fixture's failing
    // requests make the large-report search's probes come first at times.
    const bool firstAsExpected = options.bus == BusKind::Hidraw || unexpectedFirst == 0;
    return failed == 0 && firstAsExpected ? 0 : 1;
}

}  // namespace bench
