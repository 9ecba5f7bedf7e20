// The progress of the runs on stderr: on a terminal one live line per controller (port, stage,
// sectors confirmed of total, a bar, seconds), redrawn in place below what was printed; anywhere
// else one plain timestamped line per change; nothing with -q. Everything the program prints
// while runs are shown goes through Print, so that the live lines stay below it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/controller_run.h"
#include "cli/output.h"
#include "platform/clock.h"

namespace cli {

enum class ProgressStyle { Quiet, Plain, Live };

class Progress final : public RunObserver {
  public:
    static constexpr int kBarWidth = 20;
    // The live lines are redrawn at least this often while runs are shown (the seconds move on).
    static constexpr platform::Millis kRedrawPeriod{500};

    Progress(Output& err, platform::Clock& clock, ProgressStyle style);

    // A run to show among the live lines, until Remove.
    void Add(const ControllerRun& run);
    void Remove(const ControllerRun& run);
    void Progressed(const ControllerRun& run, std::string_view note) override;
    // Writes `text` to `stream` above the live lines.
    void Print(Output& stream, std::string_view text);
    // A message on stderr, also when quiet.
    void Message(std::string_view text) { Print(err_, text); }
    // Redraws the live lines when the redraw period has passed.
    void Tick();

    // The live line of a run, at most `columns` - 1 characters.
    static std::string LiveLine(const ControllerRun& run, int columns);

  private:
    void Erase();
    void Draw();
    std::string Timestamp() const;

    Output& err_;
    platform::Clock& clock_;
    ProgressStyle style_;
    platform::Millis start_;
    platform::Millis drawnAt_{0};
    std::vector<const ControllerRun*> shown_;
    int drawnLines_ = 0;
};

}  // namespace cli
