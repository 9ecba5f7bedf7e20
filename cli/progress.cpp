/*
 * Shows each controller run's progress on stderr in one of three styles. Quiet writes nothing;
 * Plain writes one timestamped line per non-empty note; Live keeps a block of one line per shown
 * run at the bottom of the terminal, erasing it with cursor escapes and drawing it again after
 * every change. Other text goes through Print, which erases the block, writes, then redraws, so it
 * lands above the block. shown_ holds pointers, so a run must be removed before it is destroyed.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

constexpr std::size_t kPortColumn = 14;
constexpr std::size_t kStageColumn = 9;
constexpr double kMillisPerSecond = 1000.0;
constexpr const char* kCursorUp = "\x1b[";
// Together with kCursorUp this forms ESC[nA, moving up n lines, then a carriage return and ESC[J,
// clearing to the end of the screen.
constexpr const char* kUpAndClear = "A\r\x1b[J";

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// Cuts a line to `limit` characters, counting UTF-8 lead bytes.
std::string CutTo(const std::string& line, std::size_t limit) {
    // Continuation bytes (10xxxxxx) are skipped, so a two-byte character counts once and the cut
    // never splits one.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (characters == limit)
            return line.substr(0, i);
        ++characters;
    }
    return line;
}

}  // namespace

Progress::Progress(Output& err, platform::Clock& clock, ProgressStyle style)
    : err_(err), clock_(clock), style_(style), start_(clock.Now()) {}

void Progress::Add(const ControllerRun& run) {
    shown_.push_back(&run);
    if (style_ == ProgressStyle::Live) {
        Erase();
        Draw();
    }
}

void Progress::Remove(const ControllerRun& run) {
    std::erase(shown_, &run);
    if (style_ == ProgressStyle::Live) {
        Erase();
        Draw();
    }
}

std::string Progress::Timestamp() const {
    char text[32];
    // Elapsed time since construction: 1234 ms gives "[   1.234 s] ".
    const double seconds = static_cast<double>((clock_.Now() - start_).count()) / kMillisPerSecond;
    std::snprintf(text, sizeof text, "[%8.3f s] ", seconds);
    return text;
}

void Progress::Progressed(const ControllerRun& run, std::string_view note) {
    switch (style_) {
        case ProgressStyle::Quiet:
            return;
        case ProgressStyle::Plain:
            if (!note.empty())
                err_.Write(Timestamp() + run.Port() + ": " + std::string(note) + "\n");
            return;
        case ProgressStyle::Live:
            Erase();
            Draw();
            return;
    }
}

void Progress::Print(Output& stream, std::string_view text) {
    if (style_ != ProgressStyle::Live) {
        stream.Write(text);
        return;
    }
    Erase();
    stream.Write(text);
    Draw();
}

void Progress::Tick() {
    if (style_ != ProgressStyle::Live || shown_.empty())
        return;
    // Tick only refreshes the elapsed seconds, so it redraws at most once per kRedrawPeriod.
    if (clock_.Now() - drawnAt_ < kRedrawPeriod)
        return;
    Erase();
    Draw();
}

void Progress::Erase() {
    if (drawnLines_ == 0)
        return;
    err_.Write(kCursorUp + std::to_string(drawnLines_) + kUpAndClear);
    drawnLines_ = 0;
}

void Progress::Draw() {
    std::string block;
    for (const ControllerRun* run : shown_) block += LiveLine(*run, err_.Columns()) + "\n";
    if (!block.empty())
        err_.Write(block);
    // Erase moves up exactly this many lines, which holds only while each line fills one terminal
    // row.
    drawnLines_ = static_cast<int>(shown_.size());
    drawnAt_ = clock_.Now();
}

std::string Progress::LiveLine(const ControllerRun& run, int columns) {
    // A total of 0 is taken as 1 to avoid dividing by zero; 3 of 12 sectors fills 3*kBarWidth/12
    // cells, rounded down.
    const int total = std::max(run.SectorsTotal(), 1);
    const int confirmed = std::clamp(run.SectorsConfirmed(), 0, total);
    const int filled = confirmed * kBarWidth / total;
    std::string line = PadRight(run.Port(), kPortColumn - 1) + " ";
    line += PadRight(std::string(StageName(run.Stage())), kStageColumn);
    char counts[64];
    std::snprintf(counts, sizeof counts, "%3d/%-3d", confirmed, run.SectorsTotal());
    line += counts;
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%6.1f s", run.Seconds());
    line += seconds;
    // One column is left free so a full-width line does not wrap into a second row, which would
    // leave Erase moving up too few lines.
    const std::size_t limit = static_cast<std::size_t>(std::max(columns - 1, 1));
    return CutTo(line, limit);
}

}  // namespace cli
