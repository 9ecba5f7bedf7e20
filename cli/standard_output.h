// The process's stdout and stderr as Output, and its counted interrupts as Interrupts.
#pragma once

#include "cli/output.h"
#include "platform/console.h"

namespace cli {

class StandardOutput final : public Output {
  public:
    explicit StandardOutput(platform::StandardStream stream) : stream_(stream) {}
    void Write(std::string_view text) override { platform::WriteStandard(stream_, text); }
    bool IsTerminal() const override { return platform::IsTerminal(stream_); }
    int Columns() const override {
        const int columns = platform::TerminalColumns(stream_);
        return columns > 0 ? columns : kDefaultColumns;
    }

  private:
    platform::StandardStream stream_;
};

class ProcessInterrupts final : public Interrupts {
  public:
    int Count() const override { return platform::InterruptCount(); }
};

}  // namespace cli
