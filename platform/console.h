// The process's console, for a command-line program: whether its standard streams are terminals
// and how wide, and the interrupts (Ctrl-C, SIGTERM) counted instead of ending the process.
#pragma once

#include <string_view>

namespace platform {

enum class StandardStream { Out, Err };

bool IsTerminal(StandardStream stream);
// The terminal's width in columns; 0 when the stream is no terminal or its size is unknown.
int TerminalColumns(StandardStream stream);
// Writes the bytes and flushes them at once; errors (a closed pipe) are ignored.
void WriteStandard(StandardStream stream, std::string_view text);

// From now on SIGINT and SIGTERM are counted (InterruptCount) instead of ending the process, and
// SIGPIPE and SIGHUP are ignored: a closed pipe or terminal never ends the program in the middle
// of a write into a device. The program looks at the count itself.
void CountInterrupts();
int InterruptCount();

}  // namespace platform
