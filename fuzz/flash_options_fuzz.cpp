// ostrel-flash's command line on any arguments (the input split at NUL bytes): it is refused
// with a one-line reason, or read into options that keep every rule of the command line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace {

constexpr std::size_t kMaxArguments = 16;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool Same(const cli::Options& a, const cli::Options& b) {
    return a.command == b.command && a.json == b.json && a.quiet == b.quiet && a.all == b.all &&
           a.ports == b.ports && a.waitSeconds == b.waitSeconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> arguments;
    std::size_t start = 0;
    // Splitting stops at kMaxArguments, so input past the sixteenth argument is ignored. `start <=
    // size` and the `min` against npos yield a final argument even when empty: "a\0b" gives "a"
    // and "b", "a\0" gives "a" and "", and empty input gives one empty argument.
    while (start <= input.size() && arguments.size() < kMaxArguments) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    const cli::ParsedOptions parsed = cli::ParseOptions(arguments);
    // A refusal must carry a nonempty reason without a line break.
    if (!parsed.options) {
        Check(!parsed.error.empty());
        Check(parsed.error.find('\n') == std::string::npos);
        return 0;
    }
    const cli::Options& options = *parsed.options;
    Check(parsed.error.empty());
    Check(options.waitSeconds >= 0 && options.waitSeconds <= cli::kMaxWaitSeconds);
    // `all` and named ports exclude each other, and ports must be nonempty and distinct.
    Check(!(options.all && !options.ports.empty()));
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        Check(!options.ports[i].empty());
        for (std::size_t j = 0; j < i; ++j) Check(options.ports[i] != options.ports[j]);
    }
    const bool update = options.command == cli::Command::Update;
    const bool station = options.command == cli::Command::Station;
    // Only Update takes ports or `all`, only Update or Station takes `quiet`, and Station never
    // waits.
    Check(update || options.ports.empty());
    Check(update || !options.all);
    Check(update || station || !options.quiet);
    Check(options.command != cli::Command::Station || options.waitSeconds == 0);
    // Parsing the same arguments twice must give equal options, compared field by field by Same.
    const cli::ParsedOptions again = cli::ParseOptions(arguments);
    Check(again.options && Same(*again.options, options));
    return 0;
}
