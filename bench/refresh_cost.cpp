// The work behind one poll tick without a window: the device-table rebuild with the supported
// chip ids (all an idle tick does with the bus), and, once a controller is present, that rebuild
// and the large-report search that the selection runs before its first transfer.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/device_selection.h"
#include "bench/measure.h"
#include "bench/scenarios.h"
#include "emulator/virtual_controller.h"
#include "ostrel/hid_client.h"
#include "platform/worker.h"
#include "protocol/ic_tovik.h"

namespace bench {
namespace {

// The large-report search starts one thread per interface; it gets fewer rounds.
constexpr int kSearchRoundDivisor = 10;
constexpr int kMinimumSearchRounds = 20;

std::vector<double> TimeRounds(int rounds, const std::function<bool()>& step, bool& allOk) {
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const int64_t start = SteadyMicros();
        const bool ok = step();
        micros.push_back(static_cast<double>(SteadyMicros() - start));
        allOk = allOk && ok;
    }
    return micros;
}

void Print(const char* step, const RefreshOptions& options, bool controller,
           std::vector<double> micros) {
    const Summary s = Summarize(std::move(micros));
    ResultLine("refresh_cost")
        .Add("bus", BusName(options.bus))
        .Add("others", static_cast<long>(options.others))
        .Add("controller", controller ? "yes" : "no")
        .Add("step", step)
        .Add("rounds", static_cast<long>(s.count))
        .Add("median_us", s.median, 1)
        .Add("p90_us", s.p90, 1)
        .Add("min_us", s.min, 1)
        .Add("max_us", s.max, 1)
        .Print();
}

// The hidraw bus trusts a picture of the class folder only once the folder has been unchanged
// for a moment (its times are coarse); before that every rebuild compares the class links. The
// ticks measured here are those of a settled system, as nearly every poll tick is.
constexpr std::chrono::milliseconds kFolderSettle{200};

void LetTheFolderSettle(const RefreshOptions& options) {
    if (options.bus == BusKind::Hidraw)
        std::this_thread::sleep_for(kFolderSettle);
}

bool RebuildTable(CHidClient& table) {
    table.CreateDeviceTable(kSupportedChipIds.data(), static_cast<int>(kSupportedChipIds.size()),
                            true);
    return true;
}

}  // namespace

int RunRefreshCost(const RefreshOptions& options) {
    TestBus testBus = MakeTestBus(options.bus, options.others);
    ProcessBus processBus(testBus.bus);
    bool ok = true;

    CHidClient table;
    LetTheFolderSettle(options);
    Print("table_rebuild", options, false,
          TimeRounds(
              options.rounds,
              [&] { return RebuildTable(table) && table.GetRecognizedDevices() == 0; }, ok));

    std::unique_ptr<emulator::VirtualController> controller;
    if (options.bus == BusKind::Sim) {
        controller = std::make_unique<emulator::VirtualController>();
        testBus.sim->Attach(controller->Device());
    } else {
        AddControllerNodes(*testBus.tree, options.others);
    }
    LetTheFolderSettle(options);
    Print("table_rebuild", options, true,
          TimeRounds(
              options.rounds,
              [&] { return RebuildTable(table) && table.GetRecognizedDevices() > 0; }, ok));

    // As the window selects a controller: the command interface's path names the device whose
    // large-report interface is wanted. The bench's object is not the window's, so it keeps its
    // own list of the interfaces found.
    protocol::CIcTovik tovik;
    tovik.KeepOwnLists();
    tovik.Reset();
    tovik.SetChipModel(table.GetDeviceVer(0));
    tovik.SelectDevicePath(table.GetDevice(0));
    const int searchRounds = std::max(kMinimumSearchRounds, options.rounds / kSearchRoundDivisor);
    Print("large_report_search", options, true,
          TimeRounds(
              searchRounds,
              [&] {
                  return tovik.FindLargeReportInterfaces(table.GetDeviceVID(0),
                                                         table.GetDevicePID(0));
              },
              ok));
    platform::WaitForWorkers();

    if (!ok)
        std::fprintf(stderr, "ostrel-bench: a refresh step did not give the expected result\n");
    return ok ? 0 : 1;
}

}  // namespace bench
