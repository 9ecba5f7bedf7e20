#include "app/command_line.h"

#ifndef OSTREL_VERSION
#error "OSTREL_VERSION must be defined by the build"
#endif

namespace {

constexpr std::string_view kEngineering = "--engineering";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kHelpShort = "-h";
constexpr std::string_view kVersion = "--version";

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    for (std::string_view argument : arguments) {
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
            continue;
        }
        line.action = CommandLine::Action::Refuse;
        if (argument.starts_with("-"))
            line.error = "unrecognized option '" + std::string(argument) + "'";
        else
            line.error = "unexpected argument '" + std::string(argument) + "'";
        return line;
    }
    return line;
}

std::string HelpText(std::string_view programName) {
    std::string text = "Usage: " + std::string(programName) + " [OPTION]\n";
    text +=
        "Firmware updater of the Ostrel game controllers (chip ids 0x3300 and 0x3301).\n"
        "Without options the window waits for a controller and updates its firmware by itself.\n"
        "\n"
        "      --engineering  show every engineering function of the window; the update\n"
        "                     starts only when \"Start Update\" is pressed\n"
        "  -h, --help         show this help and exit\n"
        "      --version      show the version and exit\n"
        "\n"
        "The window needs a graphical session; without one, set QT_QPA_PLATFORM=offscreen.\n";
    return text;
}

std::string VersionText() {
    return std::string("ostrel ") + OSTREL_VERSION + "\n";
}
