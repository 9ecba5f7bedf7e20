// The 9-byte command channel: construction, single transfers, the retried command, the frame and
// the firmware-version queries, with the exact bytes on the wire and the exact waits.
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using protocol::CIcTovik;

// Copies the object's command report out through TovikFields, so whole-report comparisons print as
// byte vectors.
std::vector<uint8_t> ReportBytes(const CIcTovik& t) {
    return {TovikFields::CommandReport(t).begin(), TovikFields::CommandReport(t).end()};
}

using CommandChannel = ProtocolFixture;

// Construction differs from Reset: pacing stays off and LastError is kErrorReady. That is why the
// tests that expect paced 10 ms waits call Select first.
TEST_F(CommandChannel, ConstructionGivesTheDefaultsAndTakesTheProcessBus) {
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorReady);
    EXPECT_TRUE(tovik->DevicePathText().empty());
    EXPECT_EQ(TovikFields::ChipId(*tovik), 0x2201u);
    EXPECT_EQ(TovikFields::EepromSize(*tovik), 4032);
    EXPECT_FALSE(TovikFields::Pacing(*tovik));
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 0);
    EXPECT_EQ(TovikFields::LargeReportIndex(*tovik), 0);
    EXPECT_TRUE(std::all_of(TovikFields::LargeReportPaths(*tovik).begin(),
                            TovikFields::LargeReportPaths(*tovik).end(),
                            [](const auto& p) { return p == nullptr; }));
    EXPECT_EQ(TovikFields::LargeReportBuffer(*tovik), nullptr);
    EXPECT_TRUE(std::all_of(TovikFields::EepromCache(*tovik).begin(),
                            TovikFields::EepromCache(*tovik).end(),
                            [](const auto& e) { return e.Known == 0; }));
    EXPECT_NE(protocol::CurrentDevice(), tovik.get());  // only a reset makes it current

    // The object took the bus at construction: it reaches a device attached afterwards.
    auto device = AttachController();
    ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
    EXPECT_TRUE(tovik->SendFrame(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(device->Transfers().size(), 1u);
}

// With a null bus every transfer fails as an open failure. LastError starts at kErrorNone here,
// not at kErrorReady.
TEST_F(CommandChannel, WithoutABusNothingIsReachedAndLastErrorStartsAtZero) {
    AttachController();
    CIcTovik alone(nullptr, clock);
    EXPECT_EQ(TovikFields::LastError(alone), protocol::kErrorNone);
    ASSERT_TRUE(alone.SetDevicePath(kCommandPath));
    EXPECT_FALSE(alone.SendReport());
    EXPECT_EQ(TovikFields::LastError(alone), protocol::kErrorOpenFailed);
    alone.Reset();
    EXPECT_FALSE(alone.FindLargeReportInterfaces(kVid, kPid));
    // A list count of zero shows no device enumeration was even attempted.
    EXPECT_EQ(sim->ListCount(), 0);
}

// The limit is 255 code units. A 256-unit path is refused and clears the stored path; no truncated
// copy or old value is kept.
TEST_F(CommandChannel, DevicePathHoldsAtMost255Units) {
    ASSERT_TRUE(tovik->SetDevicePath(std::u16string(255, u'a')));
    EXPECT_EQ(tovik->DevicePathText().size(), 255u);
    EXPECT_FALSE(tovik->SetDevicePath(std::u16string(256, u'b')));
    EXPECT_TRUE(tovik->DevicePathText().empty());
}

// ---- SendCommand ----

enum class Setup { EmptyPath, UnknownPath, SetFailsAlways, SetFailsTwice, Answers };

struct SendCommandCase {
    const char* name;
    Setup setup;
    bool result;
    int32_t lastError;
    // Every pause asked of the virtual clock, in order.
    std::vector<platform::Millis> sleeps;
    std::vector<int> setTimes;  // virtual ms at which each set reached the device
    int opens;
};

class SendCommandTest : public ProtocolFixture,
                        public ::testing::WithParamInterface<SendCommandCase> {};

// SendCommand makes up to ten attempts, and each failed one waits 120 ms. A failed set also pays
// its own 120 ms pause, so sets reach the device 240 ms apart. An empty path never opens anything,
// while an unknown path opens once per attempt.
TEST_P(SendCommandTest, TriesTenTimesWithTheWaits) {
    const SendCommandCase& c = GetParam();
    auto device = AttachController();
    if (c.setup == Setup::UnknownPath) {
        ASSERT_TRUE(tovik->SetDevicePath(u"\\\\?\\hid#nothing"));
    }
    if (c.setup != Setup::EmptyPath && c.setup != Setup::UnknownPath) {
        ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
    }
    if (c.setup == Setup::SetFailsAlways)
        device->FailAllSets(true);
    if (c.setup == Setup::SetFailsTwice)
        device->FailSets(2);
    // Report bytes 6-8 are preset. SendCommand overwrites bytes 0-5 with report id 0 and its five
    // arguments, so 0x66, 0x77 and 0x88 must reach the wire unchanged.
    TovikFields::CommandReport(*tovik) = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x66, 0x77, 0x88};

    EXPECT_EQ(tovik->SendCommand(0xC4, 0x06, 0x00, 0x00, 0x00), c.result);

    EXPECT_EQ(TovikFields::LastError(*tovik), c.lastError);
    EXPECT_EQ(clock->Sleeps(), c.sleeps);
    std::vector<int> setTimes;
    for (const Transfer& t : device->Transfers()) {
        EXPECT_EQ(t.kind, Kind::Set);
        EXPECT_EQ(t.bytes, Bytes({0x00, 0xC4, 0x06, 0x00, 0x00, 0x00, 0x66, 0x77, 0x88}));
        setTimes.push_back(static_cast<int>(t.time.count()));
    }
    EXPECT_EQ(setTimes, c.setTimes);
    auto opens = bus->Opens();
    EXPECT_EQ(static_cast<int>(opens.size()), c.opens);
    // Each open made for a command must request OpenMode::Write.
    for (const auto& open : opens) EXPECT_EQ(open.second, platform::OpenMode::Write);
}

// ThirdTrySucceeds returns true but leaves kErrorSetFeatureFailed from its earlier tries, so
// success does not reset LastError. Only the first-try case keeps kErrorReady.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendCommandTest,
    ::testing::Values(
        SendCommandCase{"EmptyPath",
                        Setup::EmptyPath,
                        false,
                        protocol::kErrorNoDevicePath,
                        Repeat(Ms({120}), 10),
                        {},
                        0},
        SendCommandCase{"OpenFails",
                        Setup::UnknownPath,
                        false,
                        protocol::kErrorOpenFailed,
                        Repeat(Ms({120}), 10),
                        {},
                        10},
        SendCommandCase{"SetFeatureFails",
                        Setup::SetFailsAlways,
                        false,
                        protocol::kErrorSetFeatureFailed,
                        Repeat(Ms({120, 120}), 10),
                        {0, 240, 480, 720, 960, 1200, 1440, 1680, 1920, 2160},
                        10},
        SendCommandCase{"ThirdTrySucceeds",
                        Setup::SetFailsTwice,
                        true,
                        protocol::kErrorSetFeatureFailed,
                        Repeat(Ms({120, 120}), 2),
                        {0, 240, 480},
                        3},
        SendCommandCase{
            "FirstTrySucceeds", Setup::Answers, true, protocol::kErrorReady, {}, {0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// SendFrame puts report id 0 plus all eight bytes into one set and never retries.
TEST_F(CommandChannel, SendFrameSendsAllEightBytesOnceWithoutRetry) {
    auto device = AttachController();
    ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
    EXPECT_TRUE(tovik->SendFrame(0xC4, 0x0F, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05));
    device->FailAllSets(true);
    EXPECT_FALSE(tovik->SendFrame(0xC5, 1, 2, 3, 4, 5, 6, 7));
    auto sets = device->Transfers();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].bytes, Bytes({0x00, 0xC4, 0x0F, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(sets[1].bytes, Bytes({0x00, 0xC5, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(clock->Sleeps(), Ms({120}));  // the failed set-feature's own pause
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorSetFeatureFailed);
}

// The current report contents are sent as the get buffer. On success they are replaced by the
// answer; on failure they stay as they were.
TEST_F(CommandChannel, ReceiveReportReadsNineBytesAndKeepsTheReportOnFailure) {
    auto device = AttachController();
    ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
    device->QueueAnswer(kCommandIfc, Answer::Bytes(Bytes({0, 0xB0, 1, 2, 3, 4, 5, 6, 7})));
    TovikFields::CommandReport(*tovik) = {0, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(tovik->ReceiveReport());
    EXPECT_EQ(ReportBytes(*tovik), Bytes({0, 0xB0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(device->Transfers()[0].bytes, Bytes({0, 9, 9, 9, 9, 9, 9, 9, 9}));

    TovikFields::CommandReport(*tovik) = {0, 8, 8, 8, 8, 8, 8, 8, 8};
    EXPECT_FALSE(tovik->ReceiveReport());  // the queue is empty: the get fails
    EXPECT_EQ(ReportBytes(*tovik), Bytes({0, 8, 8, 8, 8, 8, 8, 8, 8}));
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorGetFeatureFailed);
    EXPECT_EQ(clock->Sleeps(), Ms({120}));
    EXPECT_EQ(sim->OpenCount(), 2);  // one open per transfer
}

// ---- Firmware-version queries ----

std::vector<uint8_t> VersionAnswer(int status, int version, int reportId = 0) {
    // Status sits at byte 1, 0x08 at byte 2 and the version at byte 4; the last four bytes are
    // zero.
    return Bytes({reportId, status, 0x08, 0x00, version, 0, 0, 0, 0});
}

struct VersionCase {
    const char* name;
    uint16_t chip;
    std::vector<Answer> answers;  // to the gets, in order; then every get fails
    bool failSets;
    bool result;
    int version;  // expected when the result is true
    int sets;     // attempts that reached the device
    std::vector<platform::Millis> sleeps;
};

class ReadFirmwareVersionTest : public ProtocolFixture,
                                public ::testing::WithParamInterface<VersionCase> {};

// The query sends C4 08 and then reads the answer. An answer is accepted only with report id 0 and
// status 0xB0. A version byte of 0x80 ends the query after one set. Anything else is retried, up
// to ten attempts.
TEST_P(ReadFirmwareVersionTest, RunsTheQueryTransaction) {
    const VersionCase& c = GetParam();
    auto device = AttachController(c.chip);
    for (const Answer& a : c.answers) device->QueueAnswer(kCommandIfc, a);
    if (c.failSets)
        device->FailAllSets(true);
    Select(c.chip);
    // Bytes 4-8 are preset, so the first expected set shows they pass through unchanged behind C4
    // 08.
    TovikFields::CommandReport(*tovik) = {0, 0, 0, 0, 0x44, 0x55, 0x66, 0x77, 0x88};

    int flag = -1;
    int version = -1;
    EXPECT_EQ(tovik->ReadFirmwareVersion(flag, version), c.result);

    if (c.result) {
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(version, c.version);
    } else {
        // On failure flag keeps the caller's value.
        EXPECT_EQ(flag, -1);
    }
    auto sets = device->TransfersOn(kCommandIfc);
    std::erase_if(sets, [](const Transfer& t) { return t.kind != Kind::Set; });
    EXPECT_EQ(static_cast<int>(sets.size()), c.sets);
    if (c.sets == 0) {
        // A chip that does not query opens nothing at all.
        EXPECT_TRUE(bus->Opens().empty());
    }
    if (!sets.empty()) {
        EXPECT_EQ(sets[0].bytes, Bytes({0x00, 0xC4, 0x08, 0x00, 0x44, 0x55, 0x66, 0x77, 0x88}));
    }
    for (const Transfer& t : device->Transfers()) {
        if (t.kind == Kind::Get) {
            EXPECT_EQ(t.bytes, std::vector<uint8_t>(9, 0));  // zeroed before each receive
        }
    }
    EXPECT_EQ(clock->Sleeps(), c.sleeps);
}

// The two 10 ms pauses a paced attempt takes when its first answer is accepted.
const std::vector<platform::Millis> kPacedAnswer = Ms({10, 10});

// A busy status (0xB1) or a nonzero report id forces a second attempt, adding 120 ms between the
// two paced pairs. Chip 0x2200 skips the transaction entirely, matching QueriesFirmwareVersion
// false in the rule table.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFirmwareVersionTest,
    ::testing::Values(
        VersionCase{"Version5",
                    0x3301,
                    {Answer::Bytes(VersionAnswer(0xB0, 5))},
                    false,
                    true,
                    5,
                    1,
                    kPacedAnswer},
        VersionCase{"Version0",
                    0x3301,
                    {Answer::Bytes(VersionAnswer(0xB0, 0))},
                    false,
                    true,
                    0,
                    1,
                    kPacedAnswer},
        VersionCase{"Version127",
                    0x3301,
                    {Answer::Bytes(VersionAnswer(0xB0, 127))},
                    false,
                    true,
                    127,
                    1,
                    kPacedAnswer},
        VersionCase{
            "Version0x80FailsAtOnce",
            0x3301,
            {Answer::Bytes(VersionAnswer(0xB0, 0x80)), Answer::Bytes(VersionAnswer(0xB0, 5))},
            false,
            false,
            0,
            1,
            kPacedAnswer},
        VersionCase{"BusyIsNotAccepted",
                    0x3301,
                    {Answer::Bytes(VersionAnswer(0xB1, 9)), Answer::Bytes(VersionAnswer(0xB0, 7))},
                    false,
                    true,
                    7,
                    2,
                    Ms({10, 10, 120, 10, 10})},
        VersionCase{
            "ReportIdMustBeZero",
            0x3301,
            {Answer::Bytes(VersionAnswer(0xB0, 9, 1)), Answer::Bytes(VersionAnswer(0xB0, 3))},
            false,
            true,
            3,
            2,
            Ms({10, 10, 120, 10, 10})},
        VersionCase{"Chip0x2201Runs",
                    0x2201,
                    {Answer::Bytes(VersionAnswer(0xB0, 40))},
                    false,
                    true,
                    40,
                    1,
                    kPacedAnswer},
        VersionCase{"Chip0x2200FailsWithoutTransfer",
                    0x2200,
                    {Answer::Bytes(VersionAnswer(0xB0, 40))},
                    false,
                    false,
                    0,
                    0,
                    {}},
        // A failed get costs its own 120 ms inside the receive, then the attempt's 120 ms.
        VersionCase{"NoAnswerTenAttempts",
                    0x3301,
                    {},
                    false,
                    false,
                    0,
                    10,
                    Repeat(Ms({10, 120, 10, 120}), 10)},
        VersionCase{
            "SetFailsTenAttempts", 0x3301, {}, true, false, 0, 10, Repeat(Ms({120, 10, 120}), 10)}),
    [](const auto& info) { return std::string(info.param.name); });

// Without pacing the 10 ms pauses disappear. Only the 120 ms after the busy answer remains.
TEST_F(CommandChannel, WithoutPacingTheQueryWaitsOnlyAfterFailures) {
    auto device = AttachController();
    device->QueueAnswer(kCommandIfc, Answer::Bytes(VersionAnswer(0xB1, 0)));
    device->QueueAnswer(kCommandIfc, Answer::Bytes(VersionAnswer(0xB0, 12)));
    ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));  // constructed, never reset: no pacing
    int flag = 0;
    int version = 0;
    EXPECT_TRUE(tovik->ReadFirmwareVersion(flag, version));
    EXPECT_EQ(version, 12);
    EXPECT_EQ(clock->Sleeps(), Ms({120}));
}

struct QueryCase {
    const char* name;
    uint16_t chip;
    std::vector<Answer> answers;
    int expected;
    int sets;
};

class QueryFirmwareVersionTest : public ProtocolFixture,
                                 public ::testing::WithParamInterface<QueryCase> {};

// QueryFirmwareVersion returns byte 4 as unsigned, so 0x80 gives 128 and 0xFF gives 255, and it
// returns 0 when no answer comes. It also asks chip 0x2200, which ReadFirmwareVersion does not.
TEST_P(QueryFirmwareVersionTest, ReturnsAnswerByteFourOrZero) {
    const QueryCase& c = GetParam();
    auto device = AttachController(c.chip);
    for (const Answer& a : c.answers) device->QueueAnswer(kCommandIfc, a);
    Select(c.chip);
    EXPECT_EQ(tovik->QueryFirmwareVersion(), c.expected);
    auto transfers = device->Transfers();
    EXPECT_EQ(std::count_if(transfers.begin(), transfers.end(),
                            [](const Transfer& t) { return t.kind == Kind::Set; }),
              c.sets);
}

// An answer that leaves the report unchanged is not taken as a version, so a second set follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryFirmwareVersionTest,
    ::testing::Values(
        QueryCase{"Version0x80Is128", 0x3301, {Answer::Bytes(VersionAnswer(0xB0, 0x80))}, 128, 1},
        QueryCase{"Version0xFFIs255", 0x3301, {Answer::Bytes(VersionAnswer(0xB0, 0xFF))}, 255, 1},
        QueryCase{"Version0IsZero", 0x3301, {Answer::Bytes(VersionAnswer(0xB0, 0))}, 0, 1},
        QueryCase{"NoAnswerIsZeroAfterTenAttempts", 0x3301, {}, 0, 10},
        QueryCase{"AnyChipIsAsked", 0x2200, {Answer::Bytes(VersionAnswer(0xB0, 21))}, 21, 1},
        QueryCase{"UnchangedReportIsNotAnAnswer",
                  0x3301,
                  {Answer::Unchanged(), Answer::Bytes(VersionAnswer(0xB0, 6))},
                  6,
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace protocol_test
