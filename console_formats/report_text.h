// The texts of the feature report console: the report text that box 1023 holds (a list of
// numbers) and the texts the console shows for the reports it reads. Pure functions on bytes and
// texts, without the window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console {

// The most characters of box 1023 that a send takes.
inline constexpr std::size_t kReportTextMaxUnits = 32767;

// Parses a report text: numbers in decimal, or hexadecimal after "0x", separated by spaces,
// commas and line breaks (CR, LF). A number above 255 gives two values, its low byte and then
// bits 8 to 15; a comma with nothing before it (first, after another comma or a line break) gives
// 0, and so does a text ending in a line break. Stops when `values` is full: nothing is ever
// stored past it, and the text is never read past its end. Returns the number of values stored;
// 0 for an empty text and for one holding anything else (a tab, a sign, another letter, a hex
// digit or an 'x' where no hexadecimal number is going on).
int ParseReportText(std::span<int> values, std::u16string_view text);

// The dump of a long report read: a title line naming the report id, then the bytes as "0x.."
// values, eight to a line, each followed by ", " but the last; each line starts with the offset
// of its first byte in the report, in four hexadecimal digits and ": " ("0010: 0x..").
std::u16string ReportDumpText(int reportId, std::span<const uint8_t> bytes);

// Bytes 1 to 8 of a command answer as box 1043 shows them: "0xb0, 0x5a, 0x0, ...".
std::u16string AnswerBytesText(std::span<const uint8_t> answer);

}  // namespace console
