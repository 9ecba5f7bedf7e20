// The command line of ostrel-flash:
//   ostrel-flash list    [--json] [--wait SECONDS] [--record FILE [--record-anonymous]]
//   ostrel-flash update  [--all | --port PORT...] [--json] [-q] [--wait SECONDS] [--record ...]
//   ostrel-flash station [--json] [-q] [--record ...]
//   ostrel-flash --help | --version
// Options may come before or after the command, in the usual GNU forms (--port=PORT).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit statuses.
inline constexpr int kExitFinished = 0;      // every selected controller finished
inline constexpr int kExitFailed = 1;        // a controller failed (or was left half-written)
inline constexpr int kExitUsage = 2;         // the command line was refused
inline constexpr int kExitNoController = 3;  // no controller (or not every named port) was found

// The longest --wait: a day.
inline constexpr int kMaxWaitSeconds = 86400;

enum class Command { List, Update, Station, Help, Version };

struct Options {
    Command command = Command::Help;
    bool json = false;
    bool quiet = false;
    bool all = false;
    std::vector<std::string> ports;  // --port, each named once, in the order given
    int waitSeconds = 0;             // --wait: how long to wait for the controllers
    // --record: the file that receives the recording of every bus operation of the run.
    std::optional<std::string> recordFile;
    bool recordAnonymous = false;  // --record-anonymous: the machine's paths masked in it
    // The arguments without the recording's own options, as the recording keeps them.
    std::vector<std::string> recordedArguments;
};

struct ParsedOptions {
    std::optional<Options> options;  // nothing: refused
    std::string error;               // what was wrong, one line without the program name
};

// Reads the arguments after the program name.
ParsedOptions ParseOptions(std::span<const std::string_view> arguments);

std::string HelpText(std::string_view programName);
std::string VersionText();
// The version alone ("1.2.0").
std::string ProgramVersion();

}  // namespace cli
