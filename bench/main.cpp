// ostrel-bench: the benchmarks of the updater, run by bench/run-benchmarks.sh.
//
//   ostrel-bench attach      [--bus sim|hidraw] [--poll] [--plugs N] [--others N] [--seed N]
//   ostrel-bench idle        [--bus sim|hidraw] [--others N] [--seconds S]
//                            [--poll | --no-polling | --empty-ticks]
//   ostrel-bench cold-start  --exec-time SECONDS.MICROS
//   ostrel-bench refresh     [--bus sim|hidraw] [--others N] [--rounds N]
//   ostrel-bench eeprom      [--bytes N]
//   ostrel-bench eeprom-live [--bytes N] [--no-log-pane]
//   ostrel-bench log-pane    [--rounds N] [--lines N]
//   ostrel-bench parallel    [--controllers N]
//
// The window runs on the Qt backend, offscreen unless QT_QPA_PLATFORM says otherwise. Results are
// printed as "result <name> key=value ..." lines.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bench/scenarios.h"
#include "platform/hidraw_bus.h"
#include "platform/ui/qt/qt_backend.h"

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer, so its own locking is invisible to it: accesses made by
// Qt's code are not checked. The program's code still is.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

constexpr int kUsageError = 2;
constexpr int kMaxOthers = 120;  // the device table examines at most 127 interfaces
constexpr int kMaxPlugs = 10'000;
constexpr int kMaxRounds = 1'000'000;
constexpr int kMaxLinesPerRefresh = 10'000;
constexpr int kMinEepromBytes = 240;  // the signature of chip 0x3301 lies at 238 and 239
constexpr int kMaxEepromBytes = 8192;
constexpr int kMaxControllers = 30;  // four interfaces each: the table holds 127
constexpr double kMaxSeconds = 3600;
constexpr int kMicroDigits = 6;
constexpr int kDecimal = 10;

constexpr const char* kUsage =
    "usage: ostrel-bench attach      [--bus sim|hidraw] [--poll] [--plugs N] [--others N]\n"
    "                                [--seed N]\n"
    "       ostrel-bench idle        [--bus sim|hidraw] [--others N] [--seconds S]\n"
    "                                [--poll | --no-polling | --empty-ticks]\n"
    "       ostrel-bench cold-start  --exec-time SECONDS.MICROS\n"
    "       ostrel-bench refresh     [--bus sim|hidraw] [--others N] [--rounds N]\n"
    "       ostrel-bench eeprom      [--bytes N]\n"
    "       ostrel-bench eeprom-live [--bytes N] [--no-log-pane]\n"
    "       ostrel-bench log-pane    [--rounds N] [--lines N]\n"
    "       ostrel-bench parallel    [--controllers N]\n"
    "       ostrel-bench fixture     [--others N]\n";

// "--name value" pairs and "--flag" switches after the scenario name.
class Arguments {
  public:
    // Nothing (and a message on stderr) when an argument is unknown or a value is missing.
    static std::optional<Arguments> Parse(int argc, char** argv,
                                          const std::set<std::string>& values,
                                          const std::set<std::string>& flags) {
        Arguments result;
        for (int i = 2; i < argc; ++i) {
            const std::string name = argv[i];
            if (flags.count(name)) {
                result.flags_.insert(name);
                continue;
            }
            if (!values.count(name) || i + 1 >= argc) {
                std::fprintf(stderr, "ostrel-bench: unknown argument or missing value: %s\n",
                             name.c_str());
                return std::nullopt;
            }
            result.values_[name] = argv[++i];
        }
        return result;
    }

    bool Flag(const std::string& name) const { return flags_.count(name) != 0; }

    // The whole value as a decimal integer in [low, high]; false with a message otherwise.
    bool Integer(const std::string& name, long low, long high, long& out) const {
        const auto found = values_.find(name);
        if (found == values_.end())
            return true;
        char* end = nullptr;
        const long value = std::strtol(found->second.c_str(), &end, kDecimal);
        if (end == found->second.c_str() || *end != '\0' || value < low || value > high)
            return Bad(name);
        out = value;
        return true;
    }

    bool Number(const std::string& name, double low, double high, double& out) const {
        const auto found = values_.find(name);
        if (found == values_.end())
            return true;
        char* end = nullptr;
        const double value = std::strtod(found->second.c_str(), &end);
        if (end == found->second.c_str() || *end != '\0' || !(value >= low && value <= high))
            return Bad(name);
        out = value;
        return true;
    }

    bool Bus(bench::BusKind& out) const {
        const auto found = values_.find("--bus");
        if (found == values_.end())
            return true;
        const auto kind = bench::ParseBusKind(found->second);
        if (!kind)
            return Bad("--bus");
        out = *kind;
        return true;
    }

    std::optional<std::string> Text(const std::string& name) const {
        const auto found = values_.find(name);
        if (found == values_.end())
            return std::nullopt;
        return found->second;
    }

  private:
    static bool Bad(const std::string& name) {
        std::fprintf(stderr, "ostrel-bench: bad value of %s\n", name.c_str());
        return false;
    }

    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
};

// "1712345678.123456" (as bash's EPOCHREALTIME gives it; a comma is taken too) in
// microseconds; nothing when malformed.
std::optional<int64_t> ParseEpochMicros(std::string_view text) {
    int64_t seconds = 0;
    int64_t micros = 0;
    int fractionDigits = -1;  // -1: before the separator
    for (char c : text) {
        if ((c == '.' || c == ',') && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (fractionDigits < 0) {
            if (seconds > (INT64_MAX / kDecimal) / 1'000'000)
                return std::nullopt;
            seconds = seconds * kDecimal + digit;
        } else if (fractionDigits < kMicroDigits) {
            micros = micros * kDecimal + digit;
            ++fractionDigits;
        }
    }
    if (text.empty())
        return std::nullopt;
    for (int d = std::max(fractionDigits, 0); d < kMicroDigits; ++d) micros *= kDecimal;
    return seconds * 1'000'000 + micros;
}

int RunWindowScenario(int argc, char** argv, const std::string& scenario, int64_t mainMicros) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (scenario == "attach") {
        const auto args =
            Arguments::Parse(argc, argv, {"--bus", "--plugs", "--others", "--seed"}, {"--poll"});
        bench::AttachOptions options;
        long plugs = options.plugs, others = options.others, seed = options.seed;
        if (!args || !args->Bus(options.bus) || !args->Integer("--plugs", 1, kMaxPlugs, plugs) ||
            !args->Integer("--others", 0, kMaxOthers, others) ||
            !args->Integer("--seed", 0, UINT32_MAX, seed)) {
            return kUsageError;
        }
        options.plugs = static_cast<int>(plugs);
        options.others = static_cast<int>(others);
        options.seed = static_cast<uint32_t>(seed);
        options.poll = args->Flag("--poll");
        platform::ui::qt::QtBackend backend(argc, argv);
        return bench::RunAttachLatency(backend, options);
    }
    if (scenario == "idle") {
        const auto args = Arguments::Parse(argc, argv, {"--bus", "--others", "--seconds"},
                                           {"--poll", "--no-polling", "--empty-ticks"});
        bench::IdleOptions options;
        long others = options.others;
        if (!args || !args->Bus(options.bus) || !args->Integer("--others", 0, kMaxOthers, others) ||
            !args->Number("--seconds", 1, kMaxSeconds, options.seconds)) {
            return kUsageError;
        }
        options.others = static_cast<int>(others);
        options.polling = !args->Flag("--no-polling");
        options.emptyTicks = args->Flag("--empty-ticks");
        // The empty ticks and the stopped timer are the poll's.
        options.poll = args->Flag("--poll") || options.emptyTicks || !options.polling;
        platform::ui::qt::QtBackend backend(argc, argv);
        return bench::RunIdlePolling(backend, options);
    }
    // cold-start
    const auto args = Arguments::Parse(argc, argv, {"--exec-time"}, {});
    const auto text = args ? args->Text("--exec-time") : std::nullopt;
    const auto execMicros = text ? ParseEpochMicros(*text) : std::nullopt;
    if (!execMicros) {
        std::fprintf(stderr, "ostrel-bench: cold-start needs --exec-time SECONDS.MICROS\n");
        return kUsageError;
    }
    // The bus of the updater program: hidraw on this machine's /sys (or the roots the
    // environment names), its watches on the node events the program chooses.
    platform::HidrawOptions busOptions = platform::HidrawOptionsFromEnvironment();
    busOptions.eventSource =
        platform::hidraw::NodeEventSourcesFor(busOptions.sysRoot, busOptions.devRoot);
    bench::ProcessBus processBus(platform::MakeHidrawBus(std::move(busOptions)));
    platform::ui::qt::QtBackend backend(argc, argv);
    return bench::RunColdStart(backend, {*execMicros, mainMicros});
}

int RunRefresh(int argc, char** argv) {
    const auto args = Arguments::Parse(argc, argv, {"--bus", "--others", "--rounds"}, {});
    bench::RefreshOptions options;
    long others = options.others, rounds = options.rounds;
    if (!args || !args->Bus(options.bus) || !args->Integer("--others", 0, kMaxOthers, others) ||
        !args->Integer("--rounds", 1, kMaxRounds, rounds)) {
        return kUsageError;
    }
    options.others = static_cast<int>(others);
    options.rounds = static_cast<int>(rounds);
    return bench::RunRefreshCost(options);
}

// The size of an EEPROM image (--bytes, default `fallback`); nothing on a usage error.
std::optional<int> EepromBytes(int argc, char** argv, int fallback) {
    const auto args = Arguments::Parse(argc, argv, {"--bytes"}, {});
    long bytes = fallback;
    if (!args || !args->Integer("--bytes", kMinEepromBytes, kMaxEepromBytes, bytes))
        return std::nullopt;
    return static_cast<int>(bytes);
}

int RunEeprom(int argc, char** argv) {
    bench::EepromStepsOptions options;
    const auto bytes = EepromBytes(argc, argv, options.bytes);
    if (!bytes)
        return kUsageError;
    options.bytes = *bytes;
    return bench::RunEepromSteps(options);
}

int RunEepromLive(int argc, char** argv) {
    bench::EepromLiveOptions options;
    const auto args = Arguments::Parse(argc, argv, {"--bytes"}, {"--no-log-pane"});
    long bytes = options.bytes;
    if (!args || !args->Integer("--bytes", kMinEepromBytes, kMaxEepromBytes, bytes))
        return kUsageError;
    options.bytes = static_cast<int>(bytes);
    options.logPane = !args->Flag("--no-log-pane");
    platform::ui::qt::QtBackend backend(argc, argv);
    return bench::RunEepromLive(backend, options);
}

int RunLogPane(int argc, char** argv) {
    bench::LogPaneOptions options;
    const auto args = Arguments::Parse(argc, argv, {"--rounds", "--lines"}, {});
    long rounds = options.rounds, lines = options.linesPerRefresh;
    if (!args || !args->Integer("--rounds", 1, kMaxRounds, rounds) ||
        !args->Integer("--lines", 1, kMaxLinesPerRefresh, lines))
        return kUsageError;
    options.rounds = static_cast<int>(rounds);
    options.linesPerRefresh = static_cast<int>(lines);
    platform::ui::qt::QtBackend backend(argc, argv);
    return bench::RunLogPane(backend, options);
}

int RunParallel(int argc, char** argv) {
    const auto args = Arguments::Parse(argc, argv, {"--controllers"}, {});
    long controllers = 1;
    if (!args || !args->Integer("--controllers", 1, kMaxControllers, controllers))
        return kUsageError;
    bench::ParallelOptions options;
    options.controllers = static_cast<int>(controllers);
    return bench::RunParallelUpdate(options);
}

// Makes a hidraw fixture tree with `others` interfaces, prints its roots as "sys=" and "dev="
// lines and keeps it until its input ends: the real program runs against it
// (OSTREL_SYSFS_ROOT, OSTREL_DEV_ROOT) in bench/idle-real-window.sh.
int RunFixture(int argc, char** argv) {
    const auto args = Arguments::Parse(argc, argv, {"--others"}, {});
    long others = 0;
    if (!args || !args->Integer("--others", 0, kMaxOthers, others))
        return kUsageError;
    const bench::TestBus bus = bench::MakeTestBus(bench::BusKind::Hidraw, static_cast<int>(others));
    std::printf("sys=%s\ndev=%s\n", bus.tree->Sys().c_str(), bus.tree->Dev().c_str());
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t mainMicros = bench::WallMicros();
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "refresh")
        return RunRefresh(argc, argv);
    if (scenario == "eeprom")
        return RunEeprom(argc, argv);
    if (scenario == "eeprom-live")
        return RunEepromLive(argc, argv);
    if (scenario == "log-pane")
        return RunLogPane(argc, argv);
    if (scenario == "fixture")
        return RunFixture(argc, argv);
    if (scenario == "parallel")
        return RunParallel(argc, argv);
    if (scenario == "attach" || scenario == "idle" || scenario == "cold-start")
        return RunWindowScenario(argc, argv, scenario, mainMicros);
    std::fputs(kUsage, stderr);
    return kUsageError;
}
