// The progress on stderr: plain timestamped lines when stderr is no terminal, live lines redrawn
// in place on a terminal (always below what was printed, gone at the end), nothing with -q.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cctype>

#include "firmware/embedded_firmware.h"
#include "tests/cli/cli_rig.h"

namespace cli_test {
namespace {

// What a terminal shows after the bytes written to it: printable text, "\n", "\r", cursor up
// ("ESC [ n A") and erase below ("ESC [ J"), the sequences the progress uses.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1b') {
            const std::size_t end = bytes.find_first_of("AJ", i);
            const std::string number = bytes.substr(i + 2, end - i - 2);
            if (bytes[end] == 'A') {
                row -= std::min<std::size_t>(row, number.empty() ? 1 : std::stoul(number));
            } else {
                lines.resize(row + 1);
                lines[row].resize(std::min(column, lines[row].size()));
            }
            i = end;
            continue;
        }
        if (c == '\n') {
            ++row;
            column = 0;
            if (lines.size() <= row)
                lines.resize(row + 1);
            continue;
        }
        if (c == '\r') {
            column = 0;
            continue;
        }
        if (lines[row].size() <= column)
            lines[row].resize(column + 1, ' ');
        lines[row][column++] = c;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// "[   3.140 s] 3-1.1: sector 1/12 confirmed": the seconds (three decimals, right-aligned in
// eight), the port and a note.
bool IsPlainLine(std::string_view line, std::string_view port) {
    constexpr std::string_view kSeconds = " s] ";
    constexpr std::size_t kNumberWidth = 8;
    constexpr std::size_t kDecimals = 3;
    if (line.size() < 1 + kNumberWidth || line[0] != '[' ||
        line.substr(1 + kNumberWidth, kSeconds.size()) != kSeconds)
        return false;
    const std::string_view number = line.substr(1, kNumberWidth);
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos || number.size() - point - 1 != kDecimals)
        return false;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(number[i])) != 0;
        if (i != point && !digit && !(number[i] == ' ' && i < point))
            return false;
    }
    const std::string_view rest = line.substr(1 + kNumberWidth + kSeconds.size());
    return rest.starts_with(std::string(port) + ": ") && rest.size() > port.size() + 2;
}

// stdout and stderr on one terminal, in the order written.
class Terminal final : public cli::Output {
  public:
    explicit Terminal(std::string& screen) : screen_(screen) {}
    void Write(std::string_view text) override { screen_ += text; }
    bool IsTerminal() const override { return true; }

  private:
    std::string& screen_;
};

TEST(Progress, PlainLinesCarryTheSecondsSinceTheStart) {
    CliRig rig;
    rig.Add(ControllerAt(1));
    ASSERT_EQ(rig.Run({"update"}), 0);
    std::size_t start = 0;
    int lines = 0;
    const std::string err = rig.Err();
    const std::string summary = "1 finished, 0 failed\n";
    ASSERT_TRUE(err.ends_with(summary));
    while (start < err.size() - summary.size()) {
        const std::size_t end = err.find('\n', start);
        EXPECT_TRUE(IsPlainLine(std::string_view(err).substr(start, end - start), "3-1.1"))
            << err.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    EXPECT_NE(err.find("] 3-1.1: sector 7/12 confirmed\n"), std::string::npos);
    EXPECT_NE(err.find("] 3-1.1: finished\n"), std::string::npos);
    EXPECT_GE(lines, kSectorCount + 5);
}

TEST(Progress, QuietPrintsOnlyTheResults) {
    CliRig rig;
    rig.Add(ControllerAt(1));
    ASSERT_EQ(rig.Run({"update", "-q", "--json"}), 0);
    EXPECT_EQ(rig.Err(), "");
    EXPECT_EQ(rig.JsonObjects().size(), 1u);
}

TEST(Progress, OnATerminalTheLiveLinesStayBelowTheResultsAndLeaveAtTheEnd) {
    std::string bytes;
    Terminal terminal(bytes);
    CliRig rig;
    rig.Add(ControllerAt(1));
    rig.Add(ControllerAt(2)).RefuseBootRequest(true);
    std::string atSixSeconds;
    rig.At(6500ms, [&] { atSixSeconds = bytes; });
    cli::ToolEnvironment environment;
    environment.bus = rig.bus;
    environment.clock = rig.scripted;
    environment.firmware = firmware::EmbeddedFirmware();
    environment.out = &terminal;
    environment.err = &terminal;
    const std::vector<std::string_view> arguments{"update", "--all"};
    ASSERT_EQ(cli::RunFlashTool(arguments, environment), 1);

    // Half-way: the failed one's result on top, the live line of the one being written below.
    const auto during = Screen(atSixSeconds);
    ASSERT_EQ(during.size(), 2u) << atSixSeconds;
    EXPECT_EQ(during[0].rfind("3-1.2: failed at boot: 無法清除Code Flash; 0/12 sectors", 0), 0u);
    const std::string live = "3-1.1         sectors    4/12  [######--------------]    6.";
    EXPECT_EQ(during[1].rfind(live, 0), 0u) << during[1];
    EXPECT_EQ(during[1].size(), live.size() + 3) << during[1];
    EXPECT_TRUE(during[1].ends_with(" s")) << during[1];
    // At the end: the results and the summary, no live line left.
    const auto after = Screen(bytes);
    ASSERT_EQ(after.size(), 3u) << bytes;
    EXPECT_EQ(after[0].rfind("3-1.2: failed at boot", 0), 0u);
    EXPECT_EQ(after[1].rfind("3-1.1: finished: chip 3301 -> 3301, firmware 21 -> 21", 0), 0u);
    EXPECT_EQ(after[2], "1 finished, 1 failed");
}

TEST(Progress, ALiveLineFitsTheTerminal) {
    CliRig rig;
    rig.Add(ControllerAt(1));
    cli::RunContext context;
    context.bus = rig.bus;
    context.clock = rig.scripted;
    context.listing = []() -> const std::vector<updater::AttachedController>& {
        static const std::vector<updater::AttachedController> none;
        return none;
    };
    CHidClient table;
    const auto attached = updater::ListAttachedControllers(table);
    ASSERT_EQ(attached.size(), 1u);
    cli::ControllerRun run(attached[0], context);
    for (int columns : {20, 40, 80}) {
        const std::string line = cli::Progress::LiveLine(run, columns);
        EXPECT_EQ(line.size(), std::min<std::size_t>(columns - 1, 62u)) << line;
    }
}

}  // namespace
}  // namespace cli_test
