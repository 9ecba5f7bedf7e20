// The program's command line: `ostrel [--engineering] [--lang zh_TW|en] [--record FILE
// [--record-anonymous]]`, `--help`, `--version`, in the usual GNU form. The window toolkit sees
// none of it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_support/program_mode.h"

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    ProgramMode mode;
    std::string language;  // --lang: kLanguageSource or kLanguageEnglish; empty: from the locale
    std::string error;     // Refuse: what was wrong, one line without the program name
    // --record: the file that receives the recording of every bus operation of the run.
    std::optional<std::string> recordFile;
    bool recordAnonymous = false;  // --record-anonymous: the machine's paths masked in it
    // The arguments without the recording's own options, as the recording keeps them.
    std::vector<std::string> recordedArguments;
};

// The exit status of a refused command line.
inline constexpr int kUsageExitCode = 2;

// The names that --lang takes: the program's own texts, and their English translation.
inline constexpr std::string_view kLanguageSource = "zh_TW";
inline constexpr std::string_view kLanguageEnglish = "en";

// Reads the arguments after the program name.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The help names the udev rule that gives access to the controllers: the installed one
// (InstalledUdevRule) when given, otherwise the rule in the source folder.
std::string HelpText(std::string_view programName,
                     const std::optional<std::string>& installedUdevRule = std::nullopt);
std::string VersionText();
// The version alone ("1.2.0").
std::string ProgramVersion();
