// ostrel-flash as a function of its arguments and its environment: the bus, the clock, the
// carried firmware, stdout and stderr, and the interrupts. The program (cli/main.cpp) gives the
// hidraw bus, the real clock, the process's streams and signals; the tests a SimBus with virtual
// controllers on a virtual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "platform/clock.h"
#include "platform/hid_bus.h"

namespace cli {

struct ToolEnvironment {
    // Also the process's bus (platform::InstallHidBus), through which the device table lists.
    std::shared_ptr<platform::HidBus> bus;
    std::shared_ptr<platform::Clock> clock;
    std::span<const uint8_t> firmware;
    Output* out = nullptr;
    Output* err = nullptr;
    const Interrupts* interrupts = nullptr;  // none: never interrupted
    std::string programName = "ostrel-flash";
};

// The scheduler's periods: the bus is listed for arrivals (station mode) and while waiting for
// controllers at the window's polling period; the loop looks at the interrupts at least this
// often.
inline constexpr platform::Millis kPollPeriod{20};
inline constexpr platform::Millis kLoopSlice{50};

// Runs the command line (the arguments after the program name); gives the exit status.
int RunFlashTool(std::span<const std::string_view> arguments, ToolEnvironment& environment);

}  // namespace cli
