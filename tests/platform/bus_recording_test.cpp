// The recording of what crosses the bus and its replay: a session of every kind of operation on
// a SimBus through the recording bus, the file read back, and the same session (or a changed
// one) against the replay bus.
#include "platform/bus_recording.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/recording_bus.h"
#include "platform/replay_bus.h"
#include "platform/simbus.h"
#include "platform/text.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// kCommandPath and kOtherPath are the two interfaces of the first device and share the part 1-4.2;
// the second controller's path has 2-1 there. The anonymous test expects both parts masked as
// locations.
const std::u16string kCommandPath =
    u"\\\\?\\hid#vid_1a2b&pid_0331&mi_00#7&1-4.2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kOtherPath =
    u"\\\\?\\hid#vid_1a2b&pid_0331&mi_01#7&1-4.2&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kSecondControllerPath =
    u"\\\\?\\hid#vid_1a2b&pid_0331&mi_00#3&2-1&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Answers a get with the bytes of the last set, its second byte turned into 0xB0 and its report
// id kept: a command channel in small.
class AnsweringDevice final : public SimDevice {
  public:
    // Each device shows two interfaces: path_ and second_, by default kOtherPath.
    explicit AnsweringDevice(std::u16string path, std::u16string second = kOtherPath)
        : path_(std::move(path)), second_(std::move(second)) {}
    std::vector<SimInterface> Interfaces() override {
        // The command interface gives the attributes, caps and product string the session reads
        // back.
        SimInterface command{path_,
                             {0x1A2B, 0x0331, 0x3301},
                             {0x01, 0x02},
                             u"Ostrel 滑鼠",
                             u"Ostrel Peripherals",
                             true,
                             false,
                             true};
        // The second interface differs in path and caps and has no product string.
        SimInterface other = command;
        other.path = second_;
        other.caps = {0xFF00, 0x01};
        other.product = std::nullopt;
        return {command, other};
    }
    // Keeps the whole report for the next get.
    bool SetFeature(std::size_t, const uint8_t* data, std::size_t length) override {
        last_.assign(data, data + length);
        return true;
    }
    bool GetFeature(std::size_t, uint8_t* data, std::size_t length) override {
        // Fails unless a set of at least two bytes came first and the get's report id, byte 0 of
        // the buffer, matches the one set; with the session's command both are 0x00.
        if (last_.size() < 2 || data[0] != last_[0])
            return false;
        // Copies the set bytes and zero-fills the rest, then marks byte 1; with the 9-byte command
        // byte 1 turns from 0xC4 into 0xB0.
        for (std::size_t i = 0; i < length; ++i) data[i] = i < last_.size() ? last_[i] : 0;
        data[1] = 0xB0;
        return true;
    }
    // Every read gives the same three bytes, cut to the capacity.
    bool ReadInput(std::size_t, uint8_t* data, std::size_t capacity, std::size_t& got) override {
        const uint8_t report[] = {0x01, 0x02, 0x03};
        got = std::min(capacity, sizeof report);
        std::copy_n(report, got, data);
        return true;
    }

  private:
    std::u16string path_;
    std::u16string second_;
    Bytes last_;
};

// What a session saw, to compare the replayed answers with the live ones.
struct Seen {
    std::vector<std::u16string> listed;
    HidAttributes attributes;
    std::u16string product;
    bool productMissing = false;
    HidCaps caps;
    Bytes answer;
    Bytes input;
    std::vector<DeviceChangeEvent> events;
    bool openForQueryRefused = false;
    // Events are compared by count only; the other fields one by one.
    bool operator==(const Seen& other) const {
        return listed == other.listed && attributes.vendorId == other.attributes.vendorId &&
               attributes.productId == other.attributes.productId &&
               attributes.versionNumber == other.attributes.versionNumber &&
               product == other.product && productMissing == other.productMissing &&
               caps.usagePage == other.caps.usagePage && caps.usage == other.caps.usage &&
               answer == other.answer && input == other.input &&
               events.size() == other.events.size() &&
               openForQueryRefused == other.openForQueryRefused;
    }
};

// What the program under replay does differently from the recorded session.
struct Change {
    // Nine bytes starting with report id 0x00, the same byte the nine zero bytes of the answer
    // buffer carry, so the device answers it.
    Bytes command = {0x00, 0xC4, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::u16string openPath = kCommandPath;
    // extraListing adds a listing of the mouse class before the watch; stopEarly ends the session
    // after the query device closes.
    bool extraListing = false;
    bool stopEarly = false;
    Millis pause = 10ms;  // between the command and its answer
};

// Every kind of operation: a listing, a query open with attributes, strings and caps, a write
// open with a command and its answer, an input report, a failed open, a watch that hears a
// second controller arrive. `plugSecond` attaches it (the live session only).
Seen Session(HidBus& bus, Clock& clock, const Change& change,
             const std::function<void()>& plugSecond) {
    Seen seen;
    // A failed listing counts as an empty one.
    seen.listed = bus.ListInterfaces(InterfaceClass::Hid).value_or(std::vector<std::u16string>{});
    (void)bus.ListingGeneration();
    {
        auto device = bus.Open(change.openPath, OpenMode::Query);
        // If an open fails, the session ends with what it has seen so far.
        if (!device)
            return seen;
        device->GetAttributes(seen.attributes);
        char16_t buffer[32] = {};
        // The size passed is in bytes, 64 for 32 units; productMissing records a failed call.
        seen.productMissing = !device->GetProductString(buffer, sizeof buffer);
        seen.product = std::u16string(buffer, BoundedLength(buffer, 32));
        device->GetCaps(seen.caps);
    }
    // stopEarly ends after seven operations (listing, generation, the query open, its three reads
    // and its close), nine short of the sixteen recorded.
    if (change.stopEarly)
        return seen;
    // The 20 ms sleep puts the write open at 20 ms in the recording.
    clock.Sleep(20ms);
    {
        auto device = bus.Open(kCommandPath, OpenMode::Write);
        if (!device)
            return seen;
        device->SetFeature(change.command.data(), change.command.size());
        // change.pause is the gap between the set and the get that the tolerance test varies, 10
        // ms when recorded.
        clock.Sleep(change.pause);
        seen.answer.assign(9, 0);
        device->GetFeature(seen.answer.data(), seen.answer.size());
        Bytes input(64);
        std::size_t got = 0;
        if (device->ReadInputWithin(input.data(), input.size(), got, 500))
            seen.input.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // An open of a path no interface has; it is recorded as an open with NotFound.
    seen.openForQueryRefused = bus.TryOpen(u"no such path", OpenMode::Query).device == nullptr;
    if (change.extraListing)
        (void)bus.ListInterfaces(InterfaceClass::Mouse);
    auto watch = bus.Watch(InterfaceClass::Hid);
    if (watch) {
        // The 1.5 s wait puts the take at 1530 ms; the live session attaches the second controller
        // after it, so its two interfaces arrive as two events.
        clock.Sleep(1500ms);
        if (plugSecond)
            plugSecond();
        seen.events = watch->Take();
    }
    return seen;
}

class BusRecordingTest : public ::testing::Test {
  protected:
    // Each test gets its own folder and a SimBus with one answering device on the command path.
    BusRecordingTest() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("ostrel-recording-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        sim_->Attach(std::make_shared<AnsweringDevice>(kCommandPath));
    }
    ~BusRecordingTest() override { std::filesystem::remove_all(folder_); }

    std::u16string File(const std::string& name = "run.jsonl") const {
        return FromUtf8((folder_ / name).string());
    }

    // Records the session on the SimBus; gives what it saw.
    Seen Record(RecordingHeader header = {}, const std::string& name = "run.jsonl") {
        auto clock = std::make_shared<VirtualClock>();
        // Times in the file count from the recording's start, so the 5 s already on the clock do
        // not appear: the first operations are at 0 ms.
        clock->Advance(5000ms);  // the recording counts from its own start
        if (header.program.empty())
            header.program = "ostrel";
        auto recording = RecordingBus::Start(sim_, clock, File(name), header);
        EXPECT_NE(recording, nullptr);
        if (!recording)
            return {};
        // The live session runs with no change and plugs in a second controller whose two paths
        // are kSecondControllerPath and the same with an x appended.
        const Seen seen = Session(*recording, *clock, Change{}, [this] {
            sim_->Attach(std::make_shared<AnsweringDevice>(kSecondControllerPath,
                                                           kSecondControllerPath + u"x"));
        });
        // 300 ms after the take, so the end line lands at 1530 + 300 = 1830 ms.
        clock->Sleep(300ms);
        recording->Finish();
        return seen;
    }

    std::string Text(const std::string& name = "run.jsonl") const {
        std::ifstream in(folder_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Recording Read(const std::string& name = "run.jsonl") const {
        std::string error;
        // A parse failure fails the test with its message and gives an empty recording.
        auto recording = ParseRecording(Text(name), &error);
        EXPECT_TRUE(recording.has_value()) << error;
        return recording.value_or(Recording{});
    }

    struct Replayed {
        Seen seen;
        std::optional<std::string> verdict;
    };
    Replayed ReplaySession(const Change& change, std::optional<Millis> tolerance = std::nullopt) {
        // Each replay starts a fresh clock at zero; with no tolerance the replay does not compare
        // times.
        auto clock = std::make_shared<VirtualClock>();
        ReplayBus bus(Read(), ReplayOptions{clock, tolerance});
        Replayed replayed;
        replayed.seen = Session(bus, *clock, change, {});
        replayed.verdict = bus.Verdict();
        return replayed;
    }

    std::filesystem::path folder_;
    std::shared_ptr<SimBus> sim_ = std::make_shared<SimBus>();
};

TEST_F(BusRecordingTest, TheSameSessionReplaysWithTheRecordedAnswers) {
    const Seen live = Record();
    ASSERT_EQ(live.answer[1], 0xB0);  // the device answered: the session went the whole way
    // Two events: the second controller's two interfaces.
    ASSERT_EQ(live.events.size(), 2u);
    const Replayed replayed = ReplaySession(Change{});
    EXPECT_EQ(replayed.verdict, std::nullopt);
    // The replay gives every answer, string, event count and the refused open as the device did
    // live.
    EXPECT_TRUE(replayed.seen == live);
    EXPECT_EQ(replayed.seen.product, u"Ostrel 滑鼠");
    EXPECT_EQ(replayed.seen.input, (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(BusRecordingTest, TheFileHoldsAHeaderOneLinePerOperationAndTheTimesSinceTheStart) {
    Record(HeaderOf("ostrel-flash", "9.8.7", {"update"}));
    const Recording recording = Read();
    EXPECT_EQ(recording.header.program, "ostrel-flash");
    EXPECT_EQ(recording.header.programVersion, "9.8.7");
    // The kernel field comes back as KernelDescription().
    EXPECT_EQ(recording.header.kernel, KernelDescription());
    EXPECT_EQ(recording.header.arguments, std::vector<std::string>{"update"});
    struct Expected {
        BusOp op;
        Millis time;
    };
    // Opens number their devices; the write open is device 2.
    const Expected expected[] = {
        {BusOp::List, 0ms},        {BusOp::Generation, 0ms}, {BusOp::Open, 0ms},
        {BusOp::Attributes, 0ms},  {BusOp::Product, 0ms},    {BusOp::Caps, 0ms},
        {BusOp::Close, 0ms},       {BusOp::Open, 20ms},      {BusOp::SetFeature, 20ms},
        {BusOp::GetFeature, 30ms}, {BusOp::ReadInput, 30ms}, {BusOp::Close, 30ms},
        {BusOp::Open, 30ms},       {BusOp::Watch, 30ms},     {BusOp::Take, 1530ms},
        {BusOp::Unwatch, 1530ms},
    };
    ASSERT_EQ(recording.operations.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recording.operations[i].op, expected[i].op);
        EXPECT_EQ(recording.operations[i].time, expected[i].time);
        EXPECT_EQ(recording.operations[i].line, i + 2);
    }
    // Index 7 is the write open; the query open before it took handle 1.
    EXPECT_EQ(recording.operations[7].handle, 2);
    // The get's recorded input is the 9-byte answer.
    EXPECT_EQ(recording.operations[9].in.size(), 9u);
    // Index 12 is the open of the path no interface has.
    EXPECT_EQ(recording.operations[12].openError, OpenError::NotFound);
    // End at the take's 1530 ms plus the 300 ms before Finish.
    EXPECT_EQ(recording.end, Millis(1830));
}

TEST_F(BusRecordingTest, AChangedSessionFailsAtTheOperationWhereItDiffers) {
    Record();
    struct Case {
        const char* name;
        Change change;
        const char* expected;  // in the verdict
    };
    // Each change shows in the verdict by its operation counted from 1 and a line one more: byte 2
    // of the command (0x09 for 0x08) at the set, operation 9; another query path at operation 3; a
    // mouse listing where the watch was, operation 14; stopping early, nine operations missing
    // from operation 8.
    Change otherByte;
    otherByte.command[2] = 0x09;
    Change otherPath;
    otherPath.openPath = kOtherPath;
    Change extra;
    extra.extraListing = true;
    Change early;
    early.stopEarly = true;
    const Case cases[] = {
        {"one byte of the command", otherByte,
         "operation 9 (line 10 of the recording) differs: the bytes differ from byte 2 on: 0x09 "
         "where the recording has 0x08"},
        {"another path", otherPath, "operation 3 (line 4 of the recording) differs: another path"},
        {"one operation more", extra,
         "operation 14 (line 15 of the recording) differs: another operation\n"
         "  the program did:        list of the class mouse\n"
         "  the recording expected: watch of the class hid"},
        {"operations missing", early,
         "operation 8 (line 9 of the recording) never came: the program ended 9 operations "
         "early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replayed replayed = ReplaySession(c.change);
        ASSERT_TRUE(replayed.verdict.has_value());
        // The verdict is searched for the expected text, which may be followed by more.
        EXPECT_NE(replayed.verdict->find(c.expected), std::string::npos) << *replayed.verdict;
    }
}

TEST_F(BusRecordingTest, AfterTheFirstDifferenceEverythingFails) {
    Record();
    Change change;
    // 0x01 where the recording has 0x00, so the set, operation 9, is the first difference.
    change.command[3] = 0x01;
    const Replayed replayed = ReplaySession(change);
    // The answer, the input report and the watch's events after the difference are not given.
    EXPECT_EQ(replayed.seen.answer, Bytes(9, 0));
    EXPECT_TRUE(replayed.seen.input.empty());
    EXPECT_TRUE(replayed.seen.events.empty());
    ASSERT_TRUE(replayed.verdict.has_value());
    // The verdict names the first difference, not the later operations.
    EXPECT_NE(replayed.verdict->find("operation 9 "), std::string::npos);
}

TEST_F(BusRecordingTest, MoreOperationsThanRecordedAreADifference) {
    Record();
    auto clock = std::make_shared<VirtualClock>();
    ReplayBus bus(Read(), ReplayOptions{clock, std::nullopt});
    // The unchanged session uses all 16 recorded operations, so the replay is exhausted with no
    // verdict; one listing more gives nullopt and a verdict for operation 17.
    Session(bus, *clock, Change{}, {});
    EXPECT_TRUE(bus.Exhausted());
    EXPECT_EQ(bus.Verdict(), std::nullopt);
    EXPECT_FALSE(bus.ListInterfaces(InterfaceClass::Hid).has_value());
    EXPECT_EQ(bus.Verdict(), std::optional<std::string>(
                                 "operation 17: the program did more than the recording holds (16 "
                                 "operations)\n  the program did: list of the class hid"));
}

TEST_F(BusRecordingTest, WithAToleranceTheTimesFromOneOperationToTheNextMustMatch) {
    Record();
    struct Case {
        Millis pause;
        bool same;
    };
    // Recorded: 10 ms from the command to its answer; the tolerance is 100 ms. The 1.5 s wait
    // for the arrival is not the program's and is never held against it (the replay takes at
    // once).
    const Case cases[] = {{10ms, true}, {110ms, true}, {111ms, false}, {0ms, true}, {500ms, false}};
    // Against the recorded 10 ms with a tolerance of 100 ms: 0, 10 and 110 ms are at most 100
    // apart; 111 ms is 101 apart and 500 ms 490, so both fail at the get, operation 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause.count());
        Change change;
        change.pause = c.pause;
        const Replayed replayed = ReplaySession(change, Millis(100));
        EXPECT_EQ(!replayed.verdict.has_value(), c.same) << replayed.verdict.value_or("");
        if (!c.same) {
            EXPECT_NE(replayed.verdict->find("operation 10 (line 11 of the recording) differs: it "
                                             "came " +
                                             std::to_string(c.pause.count()) +
                                             " ms after the operation before, the recording 10 ms"),
                      std::string::npos)
                << *replayed.verdict;
        }
        // Without a tolerance the times do not count.
        EXPECT_EQ(ReplaySession(change).verdict, std::nullopt);
    }
}

// The time a slow machine took to work between two operations, where the program did not
// wait, is allowed up to the unwaited tolerance; a wait of the program is held to the tolerance.
TEST_F(BusRecordingTest, WhereTheProgramDidNotWaitTheRecordingMayHaveTakenLonger) {
    // Records three listings 400 ms and then 700 ms apart on a clock that starts at zero.
    auto clock = std::make_shared<VirtualClock>();
    auto recording = RecordingBus::Start(sim_, clock, File(), HeaderOf("ostrel", "1"));
    ASSERT_NE(recording, nullptr);
    (void)recording->ListInterfaces(InterfaceClass::Hid);
    clock->Sleep(400ms);  // the recorded program was busy starting up
    (void)recording->ListInterfaces(InterfaceClass::Hid);
    clock->Sleep(700ms);
    (void)recording->ListInterfaces(InterfaceClass::Hid);
    recording->Finish();
    struct Case {
        Millis first;   // the replayed program's wait before the second listing
        Millis second;  // and before the third
        const char* difference;
    };
    // With tolerance 100: a 0 ms replay gap against 400 recorded passes, the program not having
    // waited; 650 against 700 is within 100; 0 against 700 is over the 500 ms allowed for an
    // unwaited gap; a 200 ms wait against 400 is held to 100 ms and fails at operation 2.
    const Case cases[] = {
        {0ms, 700ms, nullptr},
        {0ms, 650ms, nullptr},
        {0ms, 0ms,
         "operation 3 (line 4 of the recording) differs: it came 0 ms after the "
         "operation before, the recording 700 ms (at most 500 ms apart)"},
        {200ms, 700ms,
         "operation 2 (line 3 of the recording) differs: it came 200 ms after the "
         "operation before, the recording 400 ms (at most 100 ms apart)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.count());
        auto replayClock = std::make_shared<VirtualClock>();
        ReplayBus bus(Read(), ReplayOptions{replayClock, Millis(100)});
        (void)bus.ListInterfaces(InterfaceClass::Hid);
        replayClock->Sleep(c.first);
        (void)bus.ListInterfaces(InterfaceClass::Hid);
        replayClock->Sleep(c.second);
        (void)bus.ListInterfaces(InterfaceClass::Hid);
        if (c.difference == nullptr)
            EXPECT_EQ(bus.Verdict(), std::nullopt);
        else
            EXPECT_EQ(bus.Verdict().value_or("").substr(0, std::string(c.difference).size()),
                      c.difference);
    }
}

// Polls with a zero timeout, so it tells whether the descriptor is readable now without waiting.
bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

// The replay is driven by hand through the same operations as the recording, up to the watch.
TEST_F(BusRecordingTest, AReplayedWatchIsReadableExactlyWhenItsTakeComesNext) {
    Record();
    auto clock = std::make_shared<VirtualClock>();
    ReplayBus bus(Read(), ReplayOptions{clock, std::nullopt});
    // Up to the watch, as recorded.
    (void)bus.ListInterfaces(InterfaceClass::Hid);
    (void)bus.ListingGeneration();
    {
        auto device = bus.Open(kCommandPath, OpenMode::Query);
        HidAttributes attributes;
        device->GetAttributes(attributes);
        char16_t buffer[32];
        device->GetProductString(buffer, sizeof buffer);
        HidCaps caps;
        device->GetCaps(caps);
    }
    {
        auto device = bus.Open(kCommandPath, OpenMode::Write);
        const Bytes command = Change{}.command;
        device->SetFeature(command.data(), command.size());
        Bytes answer(9, 0);
        device->GetFeature(answer.data(), answer.size());
        Bytes input(64);
        std::size_t got = 0;
        device->ReadInputWithin(input.data(), input.size(), got, 500);
    }
    (void)bus.TryOpen(u"no such path", OpenMode::Query);
    auto watch = bus.Watch(InterfaceClass::Hid);
    ASSERT_NE(watch, nullptr);
    // The next recorded operation is the take, so the watch's descriptor is readable before it.
    EXPECT_TRUE(Readable(watch->Descriptor()));
    EXPECT_EQ(watch->Take().size(), 2u);
    // After the take it is no longer readable; Difference stays empty since every operation
    // matched.
    EXPECT_FALSE(Readable(watch->Descriptor()));
    EXPECT_EQ(bus.Difference(), std::nullopt);
}

TEST_F(BusRecordingTest, AnonymousRecordingsMaskTheLocationsTheSameWayEverywhere) {
    // The last argument asks for an anonymous recording; the arguments name the locations 1-4.2
    // and 2-1.
    Record(HeaderOf("ostrel", "1", {"update", "--port", "1-4.2", "--port=2-1"}, true));
    const std::string text = Text();
    // Neither location appears anywhere in the file, header or operations.
    EXPECT_EQ(text.find("1-4.2"), std::string::npos) << text;
    EXPECT_EQ(text.find("2-1&"), std::string::npos) << text;
    const Recording recording = Read();
    // Locations are numbered in the order first met: 1-4.2 in the arguments is masked-1, 2-1
    // masked-2, and the same number stands for the location in the listed and opened paths.
    EXPECT_EQ(recording.header.arguments,
              (std::vector<std::string>{"update", "--port", "masked-1", "--port=masked-2"}));
    ASSERT_TRUE(recording.operations[0].paths.has_value());
    const std::vector<std::u16string> expected = {
        u"\\\\?\\hid#vid_1a2b&pid_0331&mi_00#7&masked-1&0000#{4d1e55b2-f16f-11cf-88cb-"
        u"001111000030}",
        u"\\\\?\\hid#vid_1a2b&pid_0331&mi_01#7&masked-1&0001#{4d1e55b2-f16f-11cf-88cb-"
        u"001111000030}"};
    EXPECT_EQ(*recording.operations[0].paths, expected);
    EXPECT_EQ(recording.operations[2].path, expected[0]);
    // The second controller's location was named by --port=2-1 first.
    const auto& events = recording.operations[14].events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].path.find(u"#3&masked-2&0000#"), std::u16string::npos);
    // A path of another form is masked whole.
    EXPECT_EQ(recording.operations[12].path, u"masked-path-1");
}

TEST_F(BusRecordingTest, EveryLineIsInTheFileAsSoonAsItsOperationEnded) {
    auto clock = std::make_shared<VirtualClock>();
    auto recording = RecordingBus::Start(sim_, clock, File(), HeaderOf("ostrel", "1"));
    ASSERT_NE(recording, nullptr);
    (void)recording->ListInterfaces(InterfaceClass::Hid);
    // Read while the run goes on, as after a crash: the header and the listing, no last line.
    std::string error;
    // Each operation's line is in the file when its call returns: parsed mid-run the file has the
    // header and the listing and no end.
    auto partial = ParseRecording(Text(), &error);
    ASSERT_TRUE(partial.has_value()) << error;
    EXPECT_EQ(partial->operations.size(), 1u);
    EXPECT_FALSE(partial->end.has_value());
    recording->Finish();
    (void)recording->ListInterfaces(InterfaceClass::Hid);  // after the end: not recorded
    auto whole = ParseRecording(Text(), &error);
    ASSERT_TRUE(whole.has_value()) << error;
    // After Finish, still one operation, now with the end line.
    EXPECT_EQ(whole->operations.size(), 1u);
    EXPECT_TRUE(whole->end.has_value());
}

TEST_F(BusRecordingTest, TheFileIsWrittenOnlyWhereTheUserMayWriteAFile) {
    auto clock = std::make_shared<VirtualClock>();
    std::error_code error;
    // A folder, a pipe.
    EXPECT_EQ(RecordingBus::Start(sim_, clock, FromUtf8(folder_.string()), {}, &error), nullptr);
    // A folder gives is_a_directory, a FIFO invalid_argument, and neither gives a bus.
    EXPECT_EQ(error, std::errc::is_a_directory);
    const std::string fifo = (folder_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(RecordingBus::Start(sim_, clock, FromUtf8(fifo), {}, &error), nullptr);
    EXPECT_EQ(error, std::errc::invalid_argument);
    // A link is followed to its file, and stays a link.
    const auto target = folder_ / "target.jsonl";
    { std::ofstream(target) << "old"; }
    std::filesystem::create_symlink(target, folder_ / "link.jsonl");
    // Started through the link, the recording goes to target.jsonl and replaces its old text,
    // while the link itself stays a link.
    auto recording = RecordingBus::Start(sim_, clock, File("link.jsonl"), HeaderOf("ostrel", "1"));
    ASSERT_NE(recording, nullptr);
    recording->Finish();
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.jsonl"));
    EXPECT_TRUE(ParseRecording(Text("target.jsonl")).has_value());
    // A recording bus that is not installed is not the process's, so no recording file is named.
    EXPECT_EQ(CurrentRecordingFile(), std::nullopt);  // not the process's bus
}

TEST_F(BusRecordingTest, AFileTheUserMayNotWriteStaysAsItWas) {
    // Root may write the read-only file, so the test would not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write every file";
    const auto file = folder_ / "read-only.jsonl";
    { std::ofstream(file) << "keep"; }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    std::error_code error;
    EXPECT_EQ(RecordingBus::Start(sim_, std::make_shared<VirtualClock>(), File("read-only.jsonl"),
                                  {}, &error),
              nullptr);
    EXPECT_EQ(error, std::errc::permission_denied);
    // The refusal leaves the old text in place.
    EXPECT_EQ(Text("read-only.jsonl"), "keep");
}

TEST_F(BusRecordingTest, TheProcessBusNamesItsRecordingFile) {
    auto recording = RecordingBus::Start(sim_, std::make_shared<VirtualClock>(), File(),
                                         HeaderOf("ostrel", "1"));
    ASSERT_NE(recording, nullptr);
    // While the recording bus is installed the process names its file; installing the SimBus gives
    // nullopt again, and the nullptr at the end leaves no bus installed for later tests.
    InstallHidBus(recording);
    EXPECT_EQ(CurrentRecordingFile(), File());
    InstallHidBus(sim_);
    EXPECT_EQ(CurrentRecordingFile(), std::nullopt);
    InstallHidBus(nullptr);
}

TEST(BusRecordingFormat, LinesThatTheRecordingBusDoesNotWriteAreRefusedWithTheirLine) {
    // The one header line the recording bus writes; each case breaks one rule and the error must
    // name the line it is on.
    const std::string header =
        "{\"recording\":\"ostrel-hid-bus\",\"version\":1,\"program\":\"ostrel\","
        "\"programVersion\":\"1\",\"kernel\":\"Linux\",\"anonymous\":false,\"arguments\":[]}\n";
    const std::string list = "{\"n\":1,\"t\":0,\"op\":\"list\",\"class\":\"hid\",\"paths\":[]}\n";
    struct Case {
        std::string text;
        const char* error;
    };
    // Among the cases: a set-feature "out" that is not a list of bytes, a get-feature "in" of two
    // bytes over a length of 1, an ok open with handle 0, a "t" that is not an integer and a field
    // given twice.
    const Case cases[] = {
        {"", "line 1: the first line is missing"},
        {"{\"recording\":\"other\"}\n", "line 1: \"recording\" names another format"},
        {std::string(header).replace(header.find("\"version\":1"), 11, "\"version\":2"),
         "line 1: \"version\" is not 1"},
        {header + "{\"n\":2,\"t\":0,\"op\":\"generation\",\"value\":5}\n",
         "line 2: \"n\" is not 1"},
        {header + list + "{\"n\":2,\"t\":0,\"op\":\"explode\"}\n",
         "line 3: \"op\" names no operation"},
        {header +
             "{\"n\":1,\"t\":0,\"op\":\"set-feature\",\"handle\":1,\"out\":\"0g\",\"ok\":true}\n",
         "line 2: \"out\" is no list of bytes"},
        {header + "{\"n\":1,\"t\":0,\"op\":\"get-feature\",\"handle\":1,\"reportId\":0,"
                  "\"length\":1,\"ok\":true,\"in\":\"0001\"}\n",
         "line 2: \"in\" is longer than the buffer"},
        {header + "{\"n\":1,\"t\":0,\"op\":\"open\",\"path\":\"p\",\"mode\":\"write\","
                  "\"handle\":0,\"result\":\"ok\"}\n",
         "line 2: \"handle\" does not go with the result"},
        {header + list + "} ", "line 3: an unexpected character at column 1"},
        {header + "{\"n\":1", "line 2: an object without its end"},
        {header + "{\"n\":1,\"t\":0,\"op\":\"end\"}\n" + list, "line 3: a line after the end"},
        {header + "{\"n\":1,\"t\":1.5,\"op\":\"end\"}\n", "line 2: not an integer"},
        {header + "{\"n\":1,\"n\":1}\n", "line 2: the field \"n\" twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseRecording(c.text, &error).has_value());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    // A header, a listing and an end at 7 ms make a whole recording.
    const auto good = ParseRecording(header + list + "{\"n\":2,\"t\":7,\"op\":\"end\"}\n", &error);
    ASSERT_TRUE(good.has_value()) << error;
    EXPECT_EQ(good->end, Millis(7));
}

TEST(BusRecordingFormat, TextsOfAnyUnitsComeBackExactly) {
    BusOperation op;
    op.op = BusOp::Product;
    op.handle = 1;
    op.size = 64;
    op.ok = true;
    // A quote, a backslash, a newline, a non-ASCII unit and an unpaired high surrogate, 0xD800,
    // which UTF-8 cannot hold.
    op.text = std::u16string(u"\"\\\n\u6ed1") + char16_t(0xD800) + u"x";
    RecordingHeader header;
    header.program = "ostrel";
    const std::string text = HeaderLine(header) + OperationLine(op, 1);
    // Every byte of the header and operation lines is ASCII, so the text is escaped.
    for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);  // ASCII
    std::string error;
    const auto recording = ParseRecording(text, &error);
    ASSERT_TRUE(recording.has_value()) << error;
    // The parsed text equals the original, the lone surrogate included.
    EXPECT_EQ(recording->operations.at(0).text, op.text);
}

}  // namespace
}  // namespace platform
