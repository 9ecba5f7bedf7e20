// ostrel-flash --record FILE [--record-anonymous]: the recording of every bus operation of the
// run, read back; a run that did not finish names it; command lines it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/options.h"
#include "cli_rig.h"
#include "platform/bus_recording.h"

namespace cli_test {
namespace {

using platform::BusOp;

// Fixture giving each test its own folder under the system temp directory, named from the process
// id and the test's name, so two processes or two tests never write the same recording file.
class RecordTest : public ::testing::Test {
  protected:
    // The name is taken from current_test_info(), which gtest sets while a test runs, so each
    // test's folder carries that test's name; create_directories also succeeds when the folder
    // already exists.
    RecordTest()
        : folder_(std::filesystem::temp_directory_path() /
                  ("ostrel-flash-record-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(folder_);
    }
    // Runs whether or not an assertion failed, so no recording is left behind in the temp
    // directory.
    ~RecordTest() override { std::filesystem::remove_all(folder_); }

    // Every test records into "run.jsonl"; only the per-test folder keeps these files apart.
    std::string File() const { return (folder_ / "run.jsonl").string(); }
    // Reads the file back exactly as written, unparsed; when the file does not exist the stream
    // yields nothing and the result is an empty string.
    std::string Text() const {
        std::ifstream in(File());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A parse failure is reported with the parser's error as a non-fatal failure, and an empty
    // Recording is returned, so the caller's checks still run and fail on empty fields.
    platform::Recording Read() const {
        std::string error;
        auto recording = platform::ParseRecording(Text(), &error);
        EXPECT_TRUE(recording.has_value()) << error;
        return recording.value_or(platform::Recording{});
    }

    std::filesystem::path folder_;
    CliRig rig;
};

// Counts the feature reports whose first byte is 0x0A, one per sector; a report with no bytes is
// skipped before its first byte is read.
int SectorReports(const platform::Recording& recording) {
    return static_cast<int>(
        std::count_if(recording.operations.begin(), recording.operations.end(), [](const auto& op) {
            return op.op == BusOp::SetFeature && !op.out.empty() && op.out[0] == 0x0A;
        }));
}

TEST_F(RecordTest, TheRecordingHoldsTheRunAsTheControllerSawIt) {
    VirtualController& controller = rig.Add(ControllerAt(1));
    ASSERT_EQ(rig.Run({"update", "--record", File(), "-q"}), 0) << rig.Err();
    EXPECT_TRUE(CliRig::HoldsImage(controller));
    EXPECT_EQ(rig.Err().find("recording"), std::string::npos) << "a finished run names no file";
    const platform::Recording recording = Read();
    EXPECT_EQ(recording.header.program, "ostrel-flash");
    EXPECT_EQ(recording.header.programVersion, cli::ProgramVersion());
    // The recorded arguments leave out --record and its file and keep the rest in order.
    EXPECT_EQ(recording.header.arguments, (std::vector<std::string>{"update", "-q"}));
    EXPECT_FALSE(recording.header.anonymous);
    ASSERT_TRUE(recording.end.has_value());
    // Every sector report the controller took is in it, with its bytes.
    const auto taken = controller.Log().Of(emulator::TransferKind::LargeSet);
    // Checked before the loop below indexes taken[k++], so k cannot run past the controller's log.
    ASSERT_EQ(SectorReports(recording), static_cast<int>(taken.size()));
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kSectorCount));
    int k = 0;
    for (const auto& op : recording.operations) {
        if (op.op == BusOp::SetFeature && !op.out.empty() && op.out[0] == 0x0A) {
            EXPECT_EQ(op.out, taken[k++].bytes);
        }
    }
    // The times are the tool's: the last sector a second after the one before it.
    std::vector<platform::Millis> sectorTimes;
    for (const auto& op : recording.operations) {
        if (op.op == BusOp::SetFeature && !op.out.empty() && op.out[0] == 0x0A)
            sectorTimes.push_back(op.time);
    }
    // Needs at least two sector times, which the assertion on kSectorCount above guarantees; the
    // gap is exact because the clock is the rig's scripted one.
    EXPECT_EQ(sectorTimes.back() - sectorTimes[sectorTimes.size() - 2], platform::Millis(1000));
}

TEST_F(RecordTest, AnonymousRecordingsHoldNoLocationOfTheMachine) {
    rig.Add(ControllerAt(2));
    ASSERT_EQ(
        rig.Run({"update", "--port", PortOf(2), "--record", File(), "--record-anonymous", "-q"}), 0)
        << rig.Err();
    const std::string text = Text();
    // The port must appear nowhere in the file, not only in the header.
    EXPECT_EQ(text.find(PortOf(2)), std::string::npos);
    const platform::Recording recording = Read();
    EXPECT_TRUE(recording.header.anonymous);
    // "--port" and its value become one argument "--port=masked-1"; --record, its file and
    // --record-anonymous are left out.
    EXPECT_EQ(recording.header.arguments,
              (std::vector<std::string>{"update", "--port=masked-1", "-q"}));
    ASSERT_FALSE(recording.operations.empty());
    EXPECT_EQ(SectorReports(recording), kSectorCount);
}

TEST_F(RecordTest, ARunThatDidNotFinishNamesTheRecording) {
    VirtualController& controller = rig.Add(ControllerAt(1));
    // The refused boot request makes the run fail with status 1, and only then does the tool print
    // where the recording is.
    controller.RefuseBootRequest(true);
    EXPECT_EQ(rig.Run({"update", "--record", File(), "-q"}), 1);
    EXPECT_NE(rig.Err().find("ostrel-flash: the recording of this run is in '" + File() + "'"),
              std::string::npos)
        << rig.Err();
    // Even a failed run closes its recording with an end record.
    EXPECT_TRUE(Read().end.has_value());
}

TEST_F(RecordTest, CommandLinesWithoutAFileToRecordIntoAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Each case is refused with status 2. The last one passes the fixture's own folder, which
    // exists, so opening it as a file fails with the system's "Is a directory" text.
    const Case cases[] = {
        {{"update", "--record-anonymous"}, "option '--record-anonymous' goes with '--record FILE'"},
        {{"update", "--record"}, "option '--record' requires an argument"},
        {{"update", "--record="}, "option '--record' requires a file"},
        {{"list", "--record", folder_.string()},
         "cannot write the recording '" + folder_.string() + "': Is a directory"},
    };
    for (const Case& c : cases) {
        // The last argument is enough to tell the cases apart in a failure message.
        SCOPED_TRACE(c.arguments.back());
        // A new rig per case, so one case's stderr cannot satisfy the next case's check.
        CliRig fresh;
        EXPECT_EQ(fresh.Run(c.arguments), 2);
        EXPECT_NE(fresh.Err().find(c.error), std::string::npos) << fresh.Err();
    }
}

}  // namespace
}  // namespace cli_test
