// Writes what ostrel-flash prints with --json in the situations that give each kind of object
// and field (finished and failed at every stage, interrupted, station, list with a controller in
// its boot loader and one refused), one file per run, into the folder named on the command line.
// validate_json.py then validates every line against the documented schema.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tests/cli/cli_rig.h"

namespace {

using cli_test::CliRig;
using cli_test::ControllerAt;
using namespace std::chrono_literals;

emulator::Config InBootLoader(int k) {
    emulator::Config config = ControllerAt(k);
    config.startInBootLoader = true;
    return config;
}

struct Sample {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(CliRig&)> setUp;
};

bool Write(const std::string& folder, const Sample& sample) {
    CliRig rig;
    sample.setUp(rig);
    const int status = rig.Run(sample.arguments);
    std::ofstream file(folder + "/" + sample.name + ".jsonl", std::ios::binary | std::ios::trunc);
    file << rig.Out();
    std::printf("%s: exit status %d, %zu bytes\n", sample.name, status, rig.Out().size());
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cli_json_samples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Sample samples[] = {
        {"update-faults",
         {"update", "--all", "--json", "-q"},
         [](CliRig& rig) {
             rig.Add(ControllerAt(1));
             rig.Add(ControllerAt(2)).UnplugAfter(emulator::TransferKind::LargeSet, 4);
             rig.Add(ControllerAt(3)).RefuseBootRequest(true);
             rig.Add(InBootLoader(4));
             auto& refused = rig.Add(ControllerAt(5), false);
             rig.bus->Attach(
                 std::make_shared<cli_test::UdevDelay>(refused.Device(), cli_test::kNever));
             auto& gone = rig.Add(ControllerAt(6), false);
             rig.bus->Attach(std::make_shared<cli_test::GoneAtRestart>(gone.Device()));
         }},
        {"update-interrupted",
         {"update", "--all", "--json", "-q"},
         [](CliRig& rig) {
             rig.Add(ControllerAt(1));
             rig.Add(ControllerAt(2));
             rig.InterruptAt(6s);
             rig.InterruptAt(7s);
         }},
        {"station",
         {"station", "--json", "-q"},
         [](CliRig& rig) {
             rig.Add(ControllerAt(1));
             auto& late = rig.Add(ControllerAt(2), false);
             rig.At(3s, [&rig, &late] { rig.Attach(late); });
             rig.InterruptAt(30s);
         }},
        {"list",
         {"list", "--json"},
         [](CliRig& rig) {
             rig.Add(ControllerAt(1));
             rig.Add(InBootLoader(2));
             auto& refused = rig.Add(ControllerAt(3), false);
             rig.bus->Attach(
                 std::make_shared<cli_test::UdevDelay>(refused.Device(), cli_test::kNever));
         }},
    };
    for (const Sample& sample : samples) {
        if (!Write(folder, sample))
            return 1;
    }
    return 0;
}
