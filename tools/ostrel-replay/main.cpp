// ostrel-replay FILE [--program ostrel|ostrel-flash] [--check]: a program run against a
// recording of the HID bus; exit status 0 when it did the same, 1 with the first difference.
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "tools/ostrel-replay/replay_run.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out;
    std::string err;
    const int status = replay::RunReplayTool(arguments, out, err);
    platform::WriteStandard(platform::StandardStream::Err, err);
    platform::WriteStandard(platform::StandardStream::Out, out);
    return status;
}
