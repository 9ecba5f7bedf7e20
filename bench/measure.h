// Measuring helpers of the benchmarks: a microsecond steady clock, order statistics, the
// process's CPU time and its memory figures, and the one-line result format that
// run-benchmarks.sh reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

// The steady clock in microseconds (the epoch of platform::RealClock, finer).
int64_t SteadyMicros();

// Median (mean of the two middle values for an even count), 90th percentile (nearest rank),
// smallest and largest value. All zero with count 0 for no values.
struct Summary {
    std::size_t count = 0;
    double median = 0;
    double p90 = 0;
    double min = 0;
    double max = 0;
};
Summary Summarize(std::vector<double> values);

// User and system CPU time of the whole process (every thread) so far, in seconds.
struct CpuTimes {
    double user = 0;
    double system = 0;
    double Total() const { return user + system; }
};
CpuTimes ProcessCpu();

// VmRSS and VmHWM of /proc/self/status in KiB; -1 where a line is missing or unreadable.
struct MemoryStatus {
    long rssKb = -1;
    long hwmKb = -1;
};
MemoryStatus ReadMemoryStatus();
// The same from the text of a status file.
MemoryStatus ParseMemoryStatus(std::string_view statusText);

// One result line: "result <name> key=value key=value ...", printed on stdout at once.
class ResultLine {
  public:
    explicit ResultLine(std::string name) : name_(std::move(name)) {}
    ResultLine& Add(std::string_view key, double value, int decimals = 2);
    ResultLine& Add(std::string_view key, long value);
    ResultLine& Add(std::string_view key, std::string_view text);  // no blanks in text
    void Print() const;

  private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace bench
