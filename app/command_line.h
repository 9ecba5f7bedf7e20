// The program's command line: `ostrel [--engineering]`, `--help`, `--version`, in the usual GNU
// form. The window toolkit sees none of it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/program_mode.h"

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    ProgramMode mode;
    std::string error;  // Refuse: what was wrong, one line without the program name
};

// The exit status of a refused command line.
inline constexpr int kUsageExitCode = 2;

// Reads the arguments after the program name.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string HelpText(std::string_view programName);
std::string VersionText();
