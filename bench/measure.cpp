/*
 * Gathers the figures the benchmarks report: steady-clock microseconds for timing intervals, a
 * summary of samples from a sorted copy, the process's CPU times from getrusage, and VmRSS and
 * VmHWM read line by line from /proc/self/status. ResultLine keeps its key=value text fields in
 * the order they were added and prints them as one flushed line on stdout.
 */
#include "bench/measure.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

constexpr double kMicrosPerSecond = 1e6;
constexpr double kP90 = 0.9;
constexpr std::string_view kRssKey = "VmRSS:";
constexpr std::string_view kHwmKey = "VmHWM:";
constexpr const char* kStatusPath = "/proc/self/status";

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / kMicrosPerSecond;
}

// The number after `key` at the start of `line` ("VmRSS:\t   5120 kB"), or -1.
long ValueAfter(std::string_view line, std::string_view key) {
    if (line.substr(0, key.size()) != key)
        return -1;
    std::string rest(line.substr(key.size()));
    char* end = nullptr;
    // strtol skips the blanks after the key, so "VmRSS:\t   5120 kB" gives 5120; a line with no
    // digits or a negative number gives -1, which callers treat as not found.
    const long value = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || value < 0)
        return -1;
    return value;
}

}  // namespace

int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Summary Summarize(std::vector<double> values) {
    Summary summary;
    if (values.empty())
        return summary;
    // The vector is taken by value, so only this copy is sorted.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    summary.count = n;
    summary.min = values.front();
    summary.max = values.back();
    // With 4 sorted values the median is the mean of values[1] and values[2]; with 5 it is
    // values[2].
    summary.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    // Nearest rank: the smallest value with at least 90 % of the values at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(kP90 * static_cast<double>(n)));
    // With 5 values the rank is ceil(4.5) = 5, so p90 is values[4], the largest; with 1 value the
    // rank is 1 and p90 is that value.
    summary.p90 = values[std::max<std::size_t>(rank, 1) - 1];
    return summary;
}

CpuTimes ProcessCpu() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return {};
    return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

MemoryStatus ParseMemoryStatus(std::string_view statusText) {
    MemoryStatus status;
    std::size_t start = 0;
    while (start < statusText.size()) {
        std::size_t end = statusText.find('\n', start);
        if (end == std::string_view::npos)
            end = statusText.size();
        const std::string_view line = statusText.substr(start, end - start);
        // A later line with the same key overrides an earlier one, and a key that never appears
        // leaves -1.
        if (const long rss = ValueAfter(line, kRssKey); rss >= 0)
            status.rssKb = rss;
        if (const long hwm = ValueAfter(line, kHwmKey); hwm >= 0)
            status.hwmKb = hwm;
        start = end + 1;
    }
    return status;
}

MemoryStatus ReadMemoryStatus() {
    std::ifstream file(kStatusPath);
    // If the status file cannot be opened, both figures are -1.
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseMemoryStatus(text.str());
}

ResultLine& ResultLine::Add(std::string_view key, double value, int decimals) {
    char text[64];
    // decimals sets the digits after the point, so 1.23456 with 3 gives "1.235".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    fields_.emplace_back(std::string(key), text);
    return *this;
}

ResultLine& ResultLine::Add(std::string_view key, long value) {
    fields_.emplace_back(std::string(key), std::to_string(value));
    return *this;
}

ResultLine& ResultLine::Add(std::string_view key, std::string_view text) {
    fields_.emplace_back(std::string(key), std::string(text));
    return *this;
}

void ResultLine::Print() const {
    std::string line = "result " + name_;
    for (const auto& [key, value] : fields_) line += " " + key + "=" + value;
    std::printf("%s\n", line.c_str());
    // The flush hands the line to a reading pipe at once instead of waiting for the buffer to
    // fill.
    std::fflush(stdout);
}

}  // namespace bench
