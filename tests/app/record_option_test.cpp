// The updater's --record FILE and --record-anonymous options.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace {

// Checks every parsed field of each row at once, so a row can't pass on its action alone.
TEST(RecordOptionTest, TheFileIsTakenAndTheRecordingKeepsTheOtherArguments) {
    using Action = CommandLine::Action;
    // One row: the arguments given, every field the parse must yield from them, and the error
    // text, empty where the parse succeeds.
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::optional<std::string> file;
        bool anonymous;
        // The second row shows the expected form: both record options are dropped, "--lang", "en"
        // comes back joined as "--lang=en", and "--engineering" stays as given.
        std::vector<std::string> recorded;
        std::string error;
    };
    // The first three rows cover the separate, "=" and option-before-file spellings; the last
    // three are refusals. A lone --record-anonymous still expects the flag set although the action
    // is Refuse.
    const Case cases[] = {
        {{"--record", "run.jsonl"}, Action::Run, "run.jsonl", false, {}, ""},
        {{"--engineering", "--record=run.jsonl", "--record-anonymous", "--lang", "en"},
         Action::Run,
         "run.jsonl",
         true,
         {"--engineering", "--lang=en"},
         ""},
        {{"--record-anonymous", "--record", "a b.jsonl"}, Action::Run, "a b.jsonl", true, {}, ""},
        {{"--record"},
         Action::Refuse,
         std::nullopt,
         false,
         {},
         "option '--record' requires a file"},
        {{"--record="},
         Action::Refuse,
         std::nullopt,
         false,
         {},
         "option '--record' requires a file"},
        {{"--record-anonymous"},
         Action::Refuse,
         std::nullopt,
         true,
         {},
         "option '--record-anonymous' goes with '--record FILE'"},
    };
    for (const Case& c : cases) {
        // Only the first argument is traced, and two rows start with "--record" and two with
        // "--record-anonymous", so the failing field may be needed to tell those rows apart.
        SCOPED_TRACE(std::string(c.arguments.front()));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.recordFile, c.file);
        EXPECT_EQ(line.recordAnonymous, c.anonymous);
        EXPECT_EQ(line.recordedArguments, c.recorded);
        EXPECT_EQ(line.error, c.error);
    }
}

// Looks only for the two spellings; the record option must appear in its "=FILE" form.
TEST(RecordOptionTest, HelpNamesTheOptions) {
    const std::string help = HelpText("ostrel");
    EXPECT_NE(help.find("--record=FILE"), std::string::npos);
    EXPECT_NE(help.find("--record-anonymous"), std::string::npos);
}

}  // namespace
