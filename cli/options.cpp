/*
 * Turns the arguments after the program name into Options, or into a one-line refusal. Parser
 * first scans for --help and --version, then walks the arguments once: a bare word becomes the
 * command, a flag is noted in seen_, and a value option reads its value either joined or from the
 * next argument. Only after the walk does Check match each noted option against the command,
 * because options may come before the command. Alongside, recordedArguments collects the arguments
 * without --record and its file or --record-anonymous.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION must be defined by the build"
#endif

namespace cli {
namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kHelpShort = "-h";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kJson = "--json";
constexpr std::string_view kQuiet = "--quiet";
constexpr std::string_view kQuietShort = "-q";
constexpr std::string_view kAll = "--all";
constexpr std::string_view kPort = "--port";
constexpr std::string_view kWait = "--wait";
constexpr std::string_view kRecord = "--record";
constexpr std::string_view kRecordAnonymous = "--record-anonymous";

// One table serves both TakeCommand, which looks up a word, and CommandText, which names a command
// in a refusal.
struct CommandName {
    std::string_view name;
    Command command;
};
constexpr CommandName kCommands[] = {
    {"list", Command::List},
    {"update", Command::Update},
    {"station", Command::Station},
};

// Which command takes which option.
bool Takes(Command command, std::string_view option) {
    // Help and Version never reach this, since Run returns before Check for them.
    if (option == kJson)
        return true;
    if (option == kQuiet)
        return command == Command::Update || command == Command::Station;
    if (option == kAll || option == kPort)
        return command == Command::Update;
    if (option == kWait)
        return command == Command::List || command == Command::Update;
    if (option == kRecord || option == kRecordAnonymous)
        return true;
    return false;
}

// An argument as a refusal names it: in quotes, each control character as \xNN, so that the
// reason stays one line whatever the argument held.
std::string Quoted(std::string_view argument) {
    // A tab inside an argument, for example, comes out as \x09, so 'a<tab>b' is quoted as
    // 'a\x09b'.
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    constexpr std::size_t kByteDigits = 2;
    std::string text = "'";
    for (char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte == kDelete) {
            text += "\\x" + platform::HexDigitsAscii(byte, kByteDigits);
            continue;
        }
        text += c;
    }
    return text + "'";
}

// Help and Version are not in the table and would give an empty name; Check only calls this with
// List, Update or Station.
std::string_view CommandText(Command command) {
    for (const auto& known : kCommands) {
        if (known.command == command)
            return known.name;
    }
    return {};
}

// An option as the user gave it, its value split off when joined ("--port=1-2").
struct Argument {
    std::string_view name;
    std::optional<std::string_view> joined;
};

// Only long options are split, at the first '=': "--port=a=b" gives name "--port" and value "a=b",
// "--port=" gives an empty value, and "-q=x" stays whole and is then refused as unrecognized.
Argument Split(std::string_view argument) {
    if (!argument.starts_with("--"))
        return {argument, std::nullopt};
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos)
        return {argument, std::nullopt};
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

bool TakesValue(std::string_view name) {
    return name == kPort || name == kWait || name == kRecord;
}

// The whole text must be a plain decimal: "10s" stops early, "-1" parses but is below 0, "86401"
// exceeds kMaxWaitSeconds, and a number too large for int fails in from_chars; each gives nothing.
std::optional<int> Seconds(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kMaxWaitSeconds) {
        return std::nullopt;
    }
    return value;
}

ParsedOptions Refuse(std::string error) {
    ParsedOptions parsed;
    parsed.error = std::move(error);
    return parsed;
}

class Parser {
  public:
    explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

    // This scan runs before any refusal, so "ostrel-flash bogus --help" shows the help, and so
    // does "--port --help", where --help would otherwise be the port.
    ParsedOptions Run() {
        // --help and --version win wherever they stand.
        for (std::string_view argument : arguments_) {
            if (argument == kHelp || argument == kHelpShort)
                return Done(Command::Help);
            if (argument == kVersion)
                return Done(Command::Version);
        }
        // index_ is a member so that Take can step past the argument it consumes as a separate
        // value.
        for (index_ = 0; index_ < arguments_.size(); ++index_) {
            if (auto refused = Take(arguments_[index_]))
                return Refuse(std::move(*refused));
        }
        if (!command_)
            return Refuse("no command given (list, update or station)");
        return Check();
    }

  private:
    // The returned Options keep their defaults apart from the command, with recordedArguments
    // empty.
    static ParsedOptions Done(Command command) {
        ParsedOptions parsed;
        parsed.options.emplace();
        parsed.options->command = command;
        return parsed;
    }

    // Nothing when the argument was taken, the reason otherwise.
    std::optional<std::string> Take(std::string_view argument) {
        // A lone "-" counts as a word, so it ends as an unknown command or an unexpected argument;
        // words are recorded before they are checked.
        if (!argument.starts_with("-") || argument == "-") {
            options_.recordedArguments.emplace_back(argument);
            return TakeCommand(argument);
        }
        const Argument split = Split(argument);
        if (split.name == kQuietShort || split.name == kQuiet || split.name == kJson ||
            split.name == kAll || split.name == kRecordAnonymous) {
            if (split.joined)
                return "option " + Quoted(split.name) + " takes no value";
            // -q is noted as --quiet so that Takes and Check deal with one name; recordedArguments
            // still keeps "-q" as given.
            seen_.push_back(split.name == kQuietShort ? kQuiet : split.name);
            if (split.name != kRecordAnonymous)
                options_.recordedArguments.emplace_back(argument);
            return std::nullopt;
        }
        if (!TakesValue(split.name))
            return "unrecognized option " + Quoted(argument);
        std::optional<std::string_view> value = split.joined;
        // The next argument is taken whatever it looks like: "--port --json" names the port
        // "--json".
        if (!value && index_ + 1 < arguments_.size())
            value = arguments_[++index_];
        if (!value)
            return "option " + Quoted(split.name) + " requires an argument";
        seen_.push_back(split.name);
        // The recording file itself never appears in recordedArguments.
        if (split.name == kRecord)
            return TakeRecord(*value);
        // Both "--port 1-2" and "--port=1-2" are recorded as "--port=1-2".
        options_.recordedArguments.push_back(std::string(split.name) + "=" + std::string(*value));
        return split.name == kPort ? TakePort(*value) : TakeWait(*value);
    }

    std::optional<std::string> TakeRecord(std::string_view file) {
        // Reached with "--record=", since a separate empty argument also arrives here as an empty
        // value.
        if (file.empty())
            return "option '--record' requires a file";
        options_.recordFile = std::string(file);
        return std::nullopt;
    }

    std::optional<std::string> TakeCommand(std::string_view argument) {
        // A second bare word is refused: in "update list", 'list' is unexpected.
        if (command_)
            return "unexpected argument " + Quoted(argument);
        for (const auto& known : kCommands) {
            if (known.name == argument) {
                command_ = known.command;
                return std::nullopt;
            }
        }
        return "unknown command " + Quoted(argument) + " (list, update or station)";
    }

    std::optional<std::string> TakePort(std::string_view port) {
        if (port.empty())
            return "option '--port' requires a port, as 'ostrel-flash list' shows it";
        // A repeated port keeps its first place: "--port a --port b --port a" gives [a, b].
        if (std::find(options_.ports.begin(), options_.ports.end(), port) == options_.ports.end())
            options_.ports.emplace_back(port);
        return std::nullopt;
    }

    std::optional<std::string> TakeWait(std::string_view text) {
        const std::optional<int> seconds = Seconds(text);
        if (!seconds) {
            return "invalid number of seconds " + Quoted(text) + " for --wait (0 to " +
                   std::to_string(kMaxWaitSeconds) + ")";
        }
        // Each --wait overwrites the last, so the last one given counts.
        options_.waitSeconds = *seconds;
        return std::nullopt;
    }

    // seen_ holds only known option names, in the order given, so the first one the command does
    // not take is the one refused, and a repeated flag just sets its field again.
    ParsedOptions Check() {
        options_.command = *command_;
        for (std::string_view option : seen_) {
            if (!Takes(*command_, option)) {
                return Refuse("option '" + std::string(option) + "' does not go with '" +
                              std::string(CommandText(*command_)) + "'");
            }
            if (option == kJson)
                options_.json = true;
            else if (option == kQuiet)
                options_.quiet = true;
            else if (option == kAll)
                options_.all = true;
            else if (option == kRecordAnonymous)
                options_.recordAnonymous = true;
        }
        // Checked after the walk, so the order of --all and --port on the line does not matter.
        if (options_.all && !options_.ports.empty())
            return Refuse("give either --all or --port, not both");
        // --record may come after --record-anonymous; only its absence at the end is refused.
        if (options_.recordAnonymous && !options_.recordFile)
            return Refuse("option '--record-anonymous' goes with '--record FILE'");
        ParsedOptions parsed;
        parsed.options = options_;
        return parsed;
    }

    std::span<const std::string_view> arguments_;
    std::size_t index_ = 0;
    std::optional<Command> command_;
    std::vector<std::string_view> seen_;
    Options options_;
};

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> arguments) {
    return Parser(arguments).Run();
}

std::string HelpText(std::string_view programName) {
    const std::string name(programName);
    return "Usage: " + name + " list [--json] [--wait SECONDS] [--record FILE]\n" + "       " +
           name + " update [--all | --port PORT...] [--json] [-q] [--wait SECONDS]\n" +
           "              [--record FILE [--record-anonymous]]\n" + "       " + name +
           " station [--json] [-q] [--record FILE]\n" +
           "Writes the firmware that the Ostrel updater carries into every attached Ostrel\n"
           "controller (chip ids 0x3300 and 0x3301) at once, without a window.\n"
           "\n"
           "Commands:\n"
           "  list           show the attached controllers: port, ids, chip id, strings,\n"
           "                 firmware version and whether they run their boot loader\n"
           "  update         update the selected controllers at once (without --all or\n"
           "                 --port exactly one controller must be attached)\n"
           "  station        production line: update every controller as it is plugged in,\n"
           "                 until Ctrl-C; a controller is updated again only after it was\n"
           "                 unplugged\n"
           "\n"
           "Options:\n"
           "      --all            update every attached controller\n"
           "      --port PORT      update the controller at this USB port (as 'list' shows\n"
           "                       it); may be given several times\n"
           "      --json           one JSON object per controller on stdout (schema in the\n"
           "                       manual page, ostrel-flash(1))\n"
           "  -q, --quiet          no progress lines on stderr\n"
           "      --wait SECONDS   wait this long for the controllers to be attached\n"
           "      --record FILE    write every operation on the HID bus into FILE, one JSON\n"
           "                       line each; attach it to a problem report\n"
           "      --record-anonymous  with --record: mask this machine's USB locations\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "Exit status: 0 every controller finished, 1 a controller failed, 2 a usage error,\n"
           "3 no controller found. Ctrl-C lets the runs in progress end first; a second\n"
           "Ctrl-C stops at once and tells what it leaves half-written.\n";
}

// Names the program ostrel-flash whatever name HelpText was given.
std::string VersionText() {
    return std::string("ostrel-flash ") + ProgramVersion() + "\n";
}

std::string ProgramVersion() {
    return OSTREL_VERSION;
}

}  // namespace cli
