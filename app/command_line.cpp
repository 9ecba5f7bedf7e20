/*
 * Turns the arguments after the program name into a CommandLine in one left-to-right pass, and
 * builds the help and version texts. Help or version ends the parse as soon as it is seen. Any
 * unknown word or bad option value ends it with Action::Refuse and a one-line error. Options that
 * take a value accept both the joined form (--lang=en) and the separate form (--lang en). The
 * arguments the recording keeps are gathered alongside, with --lang always written back in its
 * joined form.
 */
#include "app/command_line.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION must be defined by the build"
#endif

namespace {

constexpr std::string_view kEngineering = "--engineering";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kHelpShort = "-h";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kLanguage = "--lang";
constexpr std::string_view kLanguageJoined = "--lang=";
constexpr std::string_view kRecord = "--record";
constexpr std::string_view kRecordJoined = "--record=";
// Matched by exact equality before the --record branch, so it is never read as --record with a
// value.
constexpr std::string_view kRecordAnonymous = "--record-anonymous";

// Comparison is exact, so for example "zh_tw" or "en_US" is refused.
bool KnownLanguage(std::string_view name) {
    return name == kLanguageSource || name == kLanguageEnglish;
}

// Takes the value of --lang into the line; false (with the error set) for a missing or unknown
// language.
bool TakeLanguage(CommandLine& line, std::optional<std::string_view> value) {
    // A missing value means a trailing --lang with nothing after it. "--lang=" gives an empty
    // value that is present, and it fails the language check below instead.
    if (!value) {
        line.error = "option '--lang' requires an argument (zh_TW or en)";
        return false;
    }
    if (!KnownLanguage(*value)) {
        line.error = "unknown language '" + std::string(*value) + "' for --lang (zh_TW or en)";
        return false;
    }
    line.language = std::string(*value);
    return true;
}

// Takes the file of --record into the line; false (with the error set) for a missing one.
bool TakeRecordFile(CommandLine& line, std::optional<std::string_view> value) {
    // An empty joined value ("--record=") is refused here as missing, unlike the same case for
    // --lang.
    if (!value || value->empty()) {
        line.error = "option '--record' requires a file";
        return false;
    }
    line.recordFile = std::string(*value);
    return true;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument == kHelp || argument == kHelpShort) {
            line.action = CommandLine::Action::ShowHelp;
            return line;
        }
        if (argument == kVersion) {
            line.action = CommandLine::Action::ShowVersion;
            return line;
        }
        if (argument == kEngineering) {
            line.mode.engineering = true;
            // --engineering is kept for the recording; --record and --record-anonymous are not,
            // since they describe the recording itself.
            line.recordedArguments.emplace_back(argument);
            continue;
        }
        if (argument == kRecordAnonymous) {
            line.recordAnonymous = true;
            continue;
        }
        if (argument == kRecord || argument.starts_with(kRecordJoined)) {
            std::optional<std::string_view> value;
            // In the joined form the value is the rest after '='. In the separate form the next
            // argument is consumed whatever it looks like, so "--record --help" records into a
            // file named --help and no help is shown.
            if (argument != kRecord)
                value = argument.substr(kRecordJoined.size());
            else if (index + 1 < arguments.size())
                value = arguments[++index];
            if (TakeRecordFile(line, value))
                continue;
            line.action = CommandLine::Action::Refuse;
            return line;
        }
        if (argument == kLanguage || argument.starts_with(kLanguageJoined)) {
            std::optional<std::string_view> value;
            if (argument != kLanguage)
                value = argument.substr(kLanguageJoined.size());
            else if (index + 1 < arguments.size())
                value = arguments[++index];
            // A second --lang replaces the language, but both are appended to recordedArguments.
            if (TakeLanguage(line, value)) {
                // The recording gets the joined form whichever form was typed: "--lang en" becomes
                // "--lang=en".
                line.recordedArguments.emplace_back(kLanguageJoined);
                line.recordedArguments.back() += line.language;
                continue;
            }
            line.action = CommandLine::Action::Refuse;
            return line;
        }
        // Any other argument refuses the whole line; a leading dash only chooses between the two
        // messages.
        line.action = CommandLine::Action::Refuse;
        if (argument.starts_with("-"))
            line.error = "unrecognized option '" + std::string(argument) + "'";
        else
            line.error = "unexpected argument '" + std::string(argument) + "'";
        return line;
    }
    // Checked after the loop, so --record-anonymous may come before or after --record FILE. An
    // earlier help, version or refusal returns before this check.
    if (line.recordAnonymous && !line.recordFile) {
        line.action = CommandLine::Action::Refuse;
        line.error = "option '--record-anonymous' goes with '--record FILE'";
    }
    return line;
}

std::string HelpText(std::string_view programName,
                     const std::optional<std::string>& installedUdevRule) {
    std::string text = "Usage: " + std::string(programName) + " [OPTION]\n";
    text +=
        "Firmware updater of the Ostrel game controllers (chip ids 0x3300 and 0x3301).\n"
        "Without options the window waits for a controller and updates its firmware by itself.\n"
        "\n"
        "      --engineering  show every engineering function of the window; the update\n"
        "                     starts only when \"Start Update\" is pressed\n"
        "      --lang=LANG    the language of the window: zh_TW (the program's own texts)\n"
        "                     or en (English); without it, the locale chooses (LANGUAGE,\n"
        "                     LC_ALL, LC_MESSAGES, LANG)\n"
        "      --record=FILE  write every operation on the HID bus (listings, opens,\n"
        "                     reports, arrivals and removals) into FILE, one JSON line\n"
        "                     each; attach it to a problem report\n"
        "      --record-anonymous  with --record: mask this machine's USB locations in it\n"
        "  -h, --help         show this help and exit\n"
        "      --version      show the version and exit\n"
        "\n"
        "The window needs a graphical session; without one, set QT_QPA_PLATFORM=offscreen.\n"
        "\n";
    // When a rule path is given, its paragraph replaces the source-folder instructions and ends
    // the text.
    if (installedUdevRule) {
        text += "Access to the controllers without root: the udev rule " + *installedUdevRule +
                ",\n"
                "installed with the program, gives it to the user at the seat. After installing,\n"
                "run 'sudo udevadm control --reload && sudo udevadm trigger' and replug the\n"
                "controller.\n";
        return text;
    }
    text +=
        "Access to the controllers without root: copy the udev rule of the source folder,\n"
        "packaging/70-ostrel-controller.rules, into /etc/udev/rules.d, run\n"
        "'sudo udevadm control --reload && sudo udevadm trigger' and replug the controller.\n";
    return text;
}

std::string VersionText() {
    return std::string("ostrel ") + ProgramVersion() + "\n";
}

std::string ProgramVersion() {
    // OSTREL_VERSION comes from the build; the #error above stops compilation when it is not
    // defined.
    return OSTREL_VERSION;
}
