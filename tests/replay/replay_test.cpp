// Recorded runs replayed as tests, through the run of ostrel-replay (tools/ostrel-replay): the
// program must do exactly what the recording holds, on a virtual clock, without a device.
//
//   demo-update      the real window on the real clock: ostrel-demo --auto --record
//   flash-update     ostrel-flash update: ostrel-flash-demo --clock fast -- update --record
//   eeprom-burn      the engineering window's burn and verify of the demo's ".Dat" file:
//                    ostrel-demo --engineering --eeprom --auto --record
//   console          a console session of the engineering window: make_replay_recordings
//   kernel-update    the window's update in the kernel test's guest, on the real hidraw path
//                    and the real clock: ostrel-demo --bus hidraw --auto --record
//                    (scripts/kernel-test)
//
// And a recording changed in one byte of the update's sector order fails, naming the operation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bus_recording.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/replay/sessions.h"
#include "tools/ostrel-demo/expected_image.h"
#include "tools/ostrel-replay/replay_run.h"

namespace {

using platform::BusOp;
using platform::BusOperation;
using platform::Recording;

// The wire as the tests see it.
constexpr uint8_t kSectorReportId = 0x0A;
constexpr std::size_t kSectorNumberByte = 2;
constexpr int kSectorCount = 12;
constexpr uint8_t kEepromWrite = 0xDE;
constexpr uint8_t kSensorCommand = 0xC5;
constexpr std::size_t kCommandByte = 1;

std::string DataFile(const std::string& name) {
    return std::string(OSTREL_REPLAY_DATA) + "/" + name;
}

Recording Load(const std::string& name) {
    std::string error;
    auto recording = replay::LoadRecording(DataFile(name), error);
    EXPECT_TRUE(recording.has_value()) << error;
    return recording.value_or(Recording{});
}

// The indexes of the sets that carry a sector report.
std::vector<std::size_t> SectorReports(const Recording& recording) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < recording.operations.size(); ++i) {
        const BusOperation& op = recording.operations[i];
        if (op.op == BusOp::SetFeature && !op.out.empty() && op.out[0] == kSectorReportId)
            found.push_back(i);
    }
    return found;
}

int CommandsWith(const Recording& recording, uint8_t command) {
    return static_cast<int>(std::count_if(
        recording.operations.begin(), recording.operations.end(), [&](const BusOperation& op) {
            return op.op == BusOp::SetFeature && op.out.size() > kCommandByte &&
                   op.out[kCommandByte] == command;
        }));
}

// A temporary file that goes away with the test.
class TemporaryFile {
  public:
    TemporaryFile(const std::string& name, const std::vector<uint8_t>& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("ostrel-replay-" + std::to_string(::getpid()) + "-" + name)) {
        EXPECT_TRUE(platform::WriteWholeFile(path_.u16string(), bytes));
    }
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::u16string Path() const { return path_.u16string(); }
    std::string Native() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

enum class Session { Plain, BurnAndVerify, Console };

struct RecordedRun {
    const char* file;
    Session session;
    // What the recording must hold, so that a replay that passes has replayed the run.
    int sectors;        // sector reports
    int eepromWrites;   // EEPROM byte writes
    int sensorQueries;  // sensor register commands
};

class RecordedRuns : public ::testing::TestWithParam<RecordedRun> {};

TEST_P(RecordedRuns, ReplayAsTheyWereRecorded) {
    const RecordedRun& run = GetParam();
    Recording recording = Load(run.file);
    ASSERT_TRUE(recording.end.has_value()) << "the recorded run did not end normally";
    EXPECT_GE(static_cast<int>(SectorReports(recording).size()), run.sectors);
    EXPECT_GE(CommandsWith(recording, kEepromWrite), run.eepromWrites);
    EXPECT_GE(CommandsWith(recording, kSensorCommand), run.sensorQueries);

    const TemporaryFile datFile("demo.Dat", demo::EepromDemoFile());
    replay::ReplayRequest request;
    request.recording = recording;
    // Each at its recorded pace too, within the tolerance of ostrel-replay --check.
    request.checkTimes = true;
    if (run.session != Session::Plain) {
        const Session session = run.session;
        request.user = [&, session](auto& window, auto& backend, const platform::ReplayBus& bus) {
            const replay_sessions::Stop stop = [&bus] { return bus.Difference().has_value(); };
            // The console session was recorded with its own pauses to the end; the demo's burn
            // and verify ended when the demo saw the controller's EEPROM.
            if (session == Session::Console) {
                replay_sessions::ConsoleSession(window, stop);
                return;
            }
            replay_sessions::BurnAndVerify(window, backend, datFile.Path(), stop);
            replay::WaitForTheEnd(window, bus, recording);
        };
    }
    const replay::ReplayResult result = replay::Replay(std::move(request));
    EXPECT_TRUE(result.same) << result.report << "\n" << result.shown;
}

INSTANTIATE_TEST_SUITE_P(
    Data, RecordedRuns,
    ::testing::Values(RecordedRun{"demo-update.jsonl", Session::Plain, kSectorCount, 0, 0},
                      RecordedRun{"flash-update.jsonl", Session::Plain, kSectorCount, 0, 0},
                      RecordedRun{"eeprom-burn.jsonl", Session::BurnAndVerify, 0,
                                  demo::kEepromDemoBytes, 0},
                      RecordedRun{"console.jsonl", Session::Console, 0, 0, 1},
                      RecordedRun{"kernel-update.jsonl", Session::Plain, kSectorCount, 0, 0}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// One byte of the sector order changed in the recording: the fourth sector report numbered as
// the fifth. The program still sends sector 3 there, and the replay stops at that operation.
TEST(PlantedChange, OneByteOfTheSectorOrderIsCaughtAtItsOperation) {
    for (const char* file : {"demo-update.jsonl", "flash-update.jsonl"}) {
        SCOPED_TRACE(file);
        Recording recording = Load(file);
        const std::vector<std::size_t> sectors = SectorReports(recording);
        ASSERT_GE(sectors.size(), 5u);
        BusOperation& fourth = recording.operations[sectors[3]];
        ASSERT_EQ(fourth.out.at(kSectorNumberByte), 3);
        fourth.out[kSectorNumberByte] = 4;
        const std::size_t number = sectors[3] + 1;
        const std::size_t line = fourth.line;

        replay::ReplayRequest request;
        request.recording = std::move(recording);
        const replay::ReplayResult result = replay::Replay(std::move(request));
        EXPECT_FALSE(result.same);
        const std::string expected = "operation " + std::to_string(number) + " (line " +
                                     std::to_string(line) +
                                     " of the recording) differs: the bytes differ from byte 2 "
                                     "on: 0x03 where the recording has 0x04";
        EXPECT_NE(result.report.find(expected), std::string::npos) << result.report;
    }
}

// The same through the command line: a recording file with that byte changed.
TEST(ReplayCommandLine, SaysSameOrNamesTheFirstDifference) {
    std::string out;
    std::string err;
    const std::string good = DataFile("flash-update.jsonl");
    const std::string_view same[] = {good, "--check"};
    EXPECT_EQ(replay::RunReplayTool(same, out, err), replay::kExitSame) << out << err;
    EXPECT_NE(out.find("same: the program did the "), std::string::npos) << out;

    std::ifstream in(good);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first sector report is numbered 0 ("0a0800..." : id, tag, number); number it 1.
    const std::size_t at = text.find("\"out\":\"0a0800");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + std::string("\"out\":\"0a08").size(), 2, "01");
    const TemporaryFile changed("changed.jsonl", std::vector<uint8_t>(text.begin(), text.end()));
    out.clear();
    const std::string changedPath = changed.Native();
    const std::string_view different[] = {changedPath, "--program", "ostrel-flash"};
    EXPECT_EQ(replay::RunReplayTool(different, out, err), replay::kExitDifferent) << out << err;
    EXPECT_NE(out.find("differs: the bytes differ from byte 2 on: 0x00 where the recording has "
                       "0x01"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("what the program showed:"), std::string::npos) << out;

    struct Refused {
        std::vector<std::string_view> arguments;
        int status;
    };
    const Refused refused[] = {
        {{}, replay::kExitUsage},
        {{"a", "b"}, replay::kExitUsage},
        {{good, "--program", "other"}, replay::kExitUsage},
        {{"/nonexistent/recording.jsonl"}, replay::kExitUnreadable},
    };
    for (const Refused& r : refused) {
        err.clear();
        EXPECT_EQ(replay::RunReplayTool(r.arguments, out, err), r.status);
        EXPECT_NE(err.find("ostrel-replay: "), std::string::npos);
    }
}

}  // namespace
