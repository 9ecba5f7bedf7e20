// The report text of the feature report console on any text (the bytes after the first taken as
// UTF-16 units; the first byte chooses the capacity): no value is stored past the capacity, every
// value is a byte, and the count never exceeds the capacity. The dump of the bytes is built too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "console_formats/report_text.h"

namespace {

constexpr int kGuard = -7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t capacity = data[0];
    std::u16string text((size - 1) / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));
    std::vector<int> cells(capacity + 2, kGuard);
    const std::span<int> values(cells.data() + 1, capacity);
    const int count = console::ParseReportText(values, text);
    if (count < 0 || static_cast<std::size_t>(count) > capacity)
        std::abort();
    if (cells.front() != kGuard || cells.back() != kGuard)
        std::abort();
    for (int i = 0; i < count; ++i) {
        if (values[static_cast<std::size_t>(i)] < 0 || values[static_cast<std::size_t>(i)] > 0xFF)
            std::abort();
    }
    const std::u16string dump =
        console::ReportDumpText(data[0], std::span<const uint8_t>(data + 1, size - 1));
    if (dump.empty())
        std::abort();
    return 0;
}
