// Where ostrel-flash writes (stdout, stderr) and how it hears of Ctrl-C, as seams: the program
// gives the process's streams and signals, the tests strings and a script on the virtual clock.
#pragma once

#include <string_view>

namespace cli {

class Output {
  public:
    static constexpr int kDefaultColumns = 80;

    virtual ~Output() = default;
    virtual void Write(std::string_view text) = 0;
    // A terminal shows progress as live lines; anything else gets plain timestamped lines.
    virtual bool IsTerminal() const { return false; }
    virtual int Columns() const { return kDefaultColumns; }
};

// How many times the user asked the program to stop (Ctrl-C, SIGTERM) so far.
class Interrupts {
  public:
    virtual ~Interrupts() = default;
    virtual int Count() const = 0;
};

}  // namespace cli
