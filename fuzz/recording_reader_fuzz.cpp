// The reader of bus recordings on any bytes. A recording it takes must come back the same when
// written again with the recording bus's own lines and read once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bus_recording.h"

namespace {

std::string Written(const platform::Recording& recording) {
    std::string text = platform::HeaderLine(recording.header);
    for (std::size_t i = 0; i < recording.operations.size(); ++i)
        text += platform::OperationLine(recording.operations[i], i + 1);
    if (recording.end)
        text += platform::EndLine(*recording.end, recording.operations.size());
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto recording = platform::ParseRecording(text, &error);
    if (!recording) {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (const auto& op : recording->operations) {
        if (op.in.size() > platform::kMaxReportBytes || op.out.size() > platform::kMaxReportBytes)
            std::abort();
        (void)platform::DescribeRequest(op);
        (void)platform::RequestDifference(op, recording->operations.front());
    }
    const std::string first = Written(*recording);
    const auto again = platform::ParseRecording(first, &error);
    if (!again || Written(*again) != first)
        std::abort();
    return 0;
}
