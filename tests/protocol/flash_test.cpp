// Flash programming and boot control: the boot-mode query, sector writes, status answers, the
// image checksum, the negated byte sum and the control sub-commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/message_box.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using protocol::CIcTovik;

// ---- IsInBootMode ----

enum class BootSetup { Answer, NoLargeReport, FrameFails };

// Each case gives the expected result and whether the query frame is sent and the answer read,
// which fixes how many transfers must appear.
struct BootCase {
    const char* name;
    uint16_t chip;
    BootSetup setup;
    Answer answer;
    bool inBootMode;
    bool frameSent;
    bool answerRead;
};

// A boot answer: report id 0, status 0xB0, echo 0x0A, and byte 4 equal to byte 6 (0x5A). The cases
// below vary one of these at a time.
const std::vector<uint8_t> kBootAnswer = Bytes({0x00, 0xB0, 0x0A, 0x00, 0x5A, 0x00, 0x5A, 0, 0});

class IsInBootModeTest : public ProtocolFixture, public ::testing::WithParamInterface<BootCase> {};

TEST_P(IsInBootModeTest, QueriesTheDeviceOnce) {
    const BootCase& c = GetParam();
    // The second argument decides whether the controller has a large-report interface.
    auto device = AttachController(c.chip, c.setup != BootSetup::NoLargeReport);
    Select(c.chip);
    // The large-report ids are set to the attached device's ids, so the interface search inside
    // IsInBootMode finds it.
    TovikFields::LargeReportVid(*tovik) = kVid;
    TovikFields::LargeReportPid(*tovik) = kPid;
    if (c.setup == BootSetup::FrameFails)
        device->FailAllSets(true);
    device->QueueAnswer(kCommandIfc, c.answer);

    EXPECT_EQ(tovik->IsInBootMode(), c.inBootMode);

    auto transfers = device->TransfersOn(kCommandIfc);
    // Example: FrameNotSent sends the frame but reads nothing, so 1 + 0 = 1 transfer is expected.
    std::size_t expected = (c.frameSent ? 1u : 0u) + (c.answerRead ? 1u : 0u);
    ASSERT_EQ(transfers.size(), expected);
    if (c.frameSent) {
        EXPECT_EQ(transfers[0].kind, Kind::Set);
        // The boot-mode query frame on the command interface: 0xC4 0x0F 0xFF after report id 0.
        EXPECT_EQ(transfers[0].bytes, Bytes({0x00, 0xC4, 0x0F, 0xFF, 0, 0, 0, 0, 0}));
    }
    if (c.answerRead) {
        EXPECT_EQ(transfers[1].kind, Kind::Get);
        // An Unchanged answer leaves these 1 bytes in place, and they fail the boot-answer check.
        EXPECT_EQ(transfers[1].bytes, Bytes({0x00, 1, 1, 1, 1, 1, 1, 1, 1}));  // the pre-fill
        // The answer is read 10 ms after the frame is sent.
        EXPECT_EQ(transfers[1].time - transfers[0].time, platform::Millis(10));
    }
}

// A reply counts as boot mode only with status 0xB0, echo 0x0A and byte 4 equal to byte 6. Without
// a large-report interface, nothing is sent. A failed frame means no read follows. Chip 0x3300 is
// in boot mode with no transfer at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsInBootModeTest,
    ::testing::Values(
        BootCase{"BootAnswer", 0x3301, BootSetup::Answer, Answer::Bytes(kBootAnswer), true, true,
                 true},
        BootCase{"Byte4DiffersFromByte6", 0x3301, BootSetup::Answer,
                 Answer::Bytes(Bytes({0x00, 0xB0, 0x0A, 0x00, 0x5A, 0x00, 0x5B, 0, 0})), false,
                 true, true},
        BootCase{"UnchangedReportIsNotBootMode", 0x3301, BootSetup::Answer, Answer::Unchanged(),
                 false, true, true},
        BootCase{"BusyIsNotBootMode", 0x3301, BootSetup::Answer,
                 Answer::Bytes(Bytes({0x00, 0xB1, 0x0A, 0x00, 0x5A, 0x00, 0x5A, 0, 0})), false,
                 true, true},
        BootCase{"EchoMustBe0x0A", 0x3301, BootSetup::Answer,
                 Answer::Bytes(Bytes({0x00, 0xB0, 0x0B, 0x00, 0x5A, 0x00, 0x5A, 0, 0})), false,
                 true, true},
        BootCase{"FailedReceive", 0x3301, BootSetup::Answer, Answer::Fail(), false, true, true},
        BootCase{"NoLargeReportInterface", 0x3301, BootSetup::NoLargeReport,
                 Answer::Bytes(kBootAnswer), false, false, false},
        BootCase{"FrameNotSent", 0x3301, BootSetup::FrameFails, Answer::Bytes(kBootAnswer), false,
                 true, false},
        BootCase{"BootLoaderChipWithoutTransfer", 0x3300, BootSetup::Answer,
                 Answer::Bytes(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})), true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolFixture, TheBootLoaderChipIsInBootModeWithoutAnyTransfer) {
    AttachController(0x3300);
    Select(0x3300);
    // ListCount records device listings, so an unchanged count shows that no interface search was
    // made.
    const int listings = sim->ListCount();
    EXPECT_TRUE(tovik->IsInBootMode());
    // Nothing is opened for the boot loader's chip id.
    EXPECT_TRUE(bus->Opens().empty());
    EXPECT_EQ(sim->ListCount(), listings);
}

TEST_F(ProtocolFixture, TheBootModeQuerySearchesWithTheLargeReportIds) {
    // The device carries kOtherPid, while the large-report ids below ask for kPid.
    auto device = AttachController(0x3301, true, kOtherPid);
    Select(0x3301, kOtherPid);
    TovikFields::LargeReportVid(*tovik) = kVid;
    TovikFields::LargeReportPid(*tovik) = kPid;  // the search looks for these ids, not the device's
    EXPECT_FALSE(tovik->IsInBootMode());
    // The search finds no interface with those ids, so no query is sent at all.
    EXPECT_TRUE(device->Transfers().empty());
}

// ---- WriteSector ----

std::vector<uint8_t> SectorData(uint8_t seed) {
    std::vector<uint8_t> data(2048);
    // Byte i is seed + 3i, wrapped to 8 bits; for example, seed 3 gives 3, 6, 9, and so on. Each
    // sector's data and checksum therefore differ.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + i * 3);
    return data;
}

struct SectorCase {
    const char* name;
    uint16_t chip;
    // The sector may be negative or past the chip's range; sent says whether WriteSector accepts
    // it.
    int sector;
    bool sent;
};

class WriteSectorTest : public ProtocolFixture, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(WriteSectorTest, SendsTheSectorReportOrRefusesWithoutTransfer) {
    const SectorCase& c = GetParam();
    auto device = AttachController(c.chip);
    Select(c.chip);
    std::vector<uint8_t> data = SectorData(static_cast<uint8_t>(c.sector));

    // The full 2048-byte sector is passed in every case.
    EXPECT_EQ(tovik->WriteSector(c.sector, data), c.sent);

    auto sent = device->TransfersOn(kLargeIfc);
    if (!c.sent) {
        EXPECT_TRUE(sent.empty());
        // A refused sector never opens a device.
        EXPECT_TRUE(bus->Opens().empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& report = sent[0].bytes;
    // 2053 bytes: report id 0x0A, 0x08, the sector number, the checksum, 2048 data bytes and a
    // trailing zero.
    ASSERT_EQ(report.size(), 2053u);
    EXPECT_EQ(report[0], 0x0A);
    EXPECT_EQ(report[1], 0x08);
    EXPECT_EQ(report[2], static_cast<uint8_t>(c.sector));
    // The checksum byte is the negated byte sum of the data, so the sector's data plus this byte
    // sum to 0 modulo 256.
    EXPECT_EQ(report[3], CIcTovik::NegatedByteSum(data.data(), 2048));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), report.begin() + 4));
    EXPECT_EQ(report[2052], 0x00);
    // The whole report sums to zero over the checksum and the data.
    EXPECT_EQ(std::accumulate(report.begin() + 3, report.begin() + 2052, 0u) % 256, 0u);
}

// Chip 0x2301 takes sectors 0 to 15. Chips 0x2600 and 0x3301 take sectors up to 62 and refuse 63.
// Any negative sector is refused.
INSTANTIATE_TEST_SUITE_P(Cases, WriteSectorTest,
                         ::testing::Values(SectorCase{"Sector0", 0x3301, 0, true},
                                           SectorCase{"Sector15On0x2301", 0x2301, 15, true},
                                           SectorCase{"Sector16RefusedOn0x2301", 0x2301, 16, false},
                                           SectorCase{"Sector16On0x2600", 0x2600, 16, true},
                                           SectorCase{"Sector16On0x3301", 0x3301, 16, true},
                                           SectorCase{"Sector62On0x3301", 0x3301, 62, true},
                                           SectorCase{"Sector63RefusedOn0x3301", 0x3301, 63, false},
                                           SectorCase{"Sector63RefusedOn0x2600", 0x2600, 63, false},
                                           SectorCase{"NegativeRefused", 0x3301, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolFixture, WriteSectorNeedsAllTheDataAndTheInterface) {
    // The controller is attached without a large-report interface.
    auto device = AttachController(0x3301, false);
    Select();
    std::vector<uint8_t> data = SectorData(1);
    // Data shorter than 2048 bytes, or empty data, is refused.
    EXPECT_FALSE(tovik->WriteSector(0, std::span<const uint8_t>(data.data(), 2047)));
    EXPECT_FALSE(tovik->WriteSector(0, {}));
    EXPECT_FALSE(tovik->WriteSector(0, data));  // no large-report interface
    // None of the three calls waits on the clock.
    EXPECT_TRUE(clock->Waits().empty());
    ASSERT_NE(TovikFields::LargeReportBuffer(*tovik), nullptr);  // filled all the same
    // The third call still fills the buffer with sector 0 and the data's checksum before it finds
    // no interface.
    EXPECT_EQ((*TovikFields::LargeReportBuffer(*tovik))[2], 0);
    EXPECT_EQ((*TovikFields::LargeReportBuffer(*tovik))[3],
              CIcTovik::NegatedByteSum(data.data(), 2048));
}

TEST_F(ProtocolFixture, AHungSectorWriteLeavesLargeReportBufferToTheNextSector) {
    auto device = AttachController();
    Select();
    // The next set transfer on the large-report interface hangs until Release.
    device->HangNext(Kind::Set, kLargeIfc);
    std::vector<uint8_t> first = SectorData(0x10);
    std::vector<uint8_t> second = SectorData(0x20);

    EXPECT_FALSE(tovik->WriteSector(0, first));
    // The first write gives up at exactly 10000 ms of fake time.
    EXPECT_EQ(Now(), platform::Millis(10000));
    // The next sector refills LargeReportBuffer while the hung worker still holds its transfer.
    EXPECT_TRUE(tovik->WriteSector(1, second));
    // The buffer is copied while the first worker is still held, so the copy can be compared after
    // that worker finishes.
    const protocol::LargeReport after = *TovikFields::LargeReportBuffer(*tovik);
    device->Release();
    platform::WaitForWorkers();

    EXPECT_EQ(*TovikFields::LargeReportBuffer(*tovik),
              after);  // the released worker wrote nothing into it
    auto sent = device->TransfersOn(kLargeIfc);
    // The device logs a transfer when it completes. Sector 1 therefore comes first, and the hung
    // sector 0 is logged only after Release.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes[2], 1);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), sent[0].bytes.begin() + 4));
    EXPECT_EQ(sent[1].bytes[2], 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sent[1].bytes.begin() + 4));
}

// ---- ReadWriteStatus ----

enum class LastSector { None, Sector3 };

struct StatusCase {
    const char* name;
    LastSector lastSector;
    Answer answer;
    bool result;
    // The status argument starts at 0x99, so the value 0x99 shows the read never stored a status.
    int status;  // the output afterwards (starts at 0x99)
};

// Sector 3 of SectorData(3) has this checksum; the tests assert it first.
std::vector<uint8_t> StatusAnswer(int status, int echo, int sector, int checksum) {
    // The layout of a status answer: report id 0, status, echo, sector, checksum, and four zero
    // bytes.
    return Bytes({0x00, status, echo, sector, checksum, 0, 0, 0, 0});
}

class ReadWriteStatusTest : public ProtocolFixture,
                            public ::testing::WithParamInterface<StatusCase> {};

uint8_t Sector3Checksum() {
    // The negated byte sum of SectorData(3), which WriteSector puts into byte 3 of the sector
    // report.
    std::vector<uint8_t> data = SectorData(3);
    return CIcTovik::NegatedByteSum(data.data(), 2048);
}

TEST_P(ReadWriteStatusTest, ChecksTheStatusAndTheSectorEcho) {
    const StatusCase& c = GetParam();
    auto device = AttachController();
    Select();
    if (c.lastSector == LastSector::Sector3) {
        // The status answer is matched against the last sector written, so sector 3 is written
        // first in these cases.
        ASSERT_TRUE(tovik->WriteSector(3, SectorData(3)));
        // This confirms that kSum3 equals the checksum WriteSector actually sent.
        ASSERT_EQ((*TovikFields::LargeReportBuffer(*tovik))[3], Sector3Checksum());
    }
    device->QueueAnswer(kCommandIfc, c.answer);
    // The command report is filled with 0x77, so the result cannot come from bytes left behind by
    // earlier traffic.
    TovikFields::CommandReport(*tovik).fill(0x77);
    uint8_t status = 0x99;

    EXPECT_EQ(tovik->ReadWriteStatus(status), c.result);

    EXPECT_EQ(status, c.status);
    auto gets = device->TransfersOn(kCommandIfc);
    ASSERT_EQ(gets.size(), 1u);  // no command is sent first
    EXPECT_EQ(gets[0].kind, Kind::Get);
    EXPECT_EQ(gets[0].bytes[0], 0x00);
}

// Computed once at static initialization, so the case table can use the checksum.
const int kSum3 = Sector3Checksum();

// Statuses 0xB0 to 0xB2 with echo 0x0A, the written sector and its checksum give true. A wrong
// checksum, sector or echo gives false but still stores the status. A status out of range, 0xFF
// bytes, a nonzero report id or a failed receive leave 0x99.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWriteStatusTest,
    ::testing::Values(StatusCase{"BusyWithMatchingEcho", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB1, 0x0A, 3, kSum3)), true, 0xB1},
                      StatusCase{"DoneWithMatchingEcho", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB0, 0x0A, 3, kSum3)), true, 0xB0},
                      StatusCase{"FinalB2", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB2, 0x0A, 3, kSum3)), true, 0xB2},
                      StatusCase{"OtherChecksumFails", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB1, 0x0A, 3, (kSum3 + 1) & 0xFF)),
                                 false, 0xB1},
                      StatusCase{"OtherSectorFails", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB0, 0x0A, 4, kSum3)), false, 0xB0},
                      // An answer that names no sector report (the echo of a command the device
                      // still holds) confirms nothing, whatever its status.
                      StatusCase{"AnswerNamingNoSectorConfirmsNothing", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB0, 0x09, 0x55, 0x66)), false, 0xB0},
                      StatusCase{"WriteStartEchoConfirmsNothing", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB0, 0x05, 0x00, 0x10)), false, 0xB0},
                      StatusCase{"VersionAnswerConfirmsNothing", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB0, 0x08, 0x00, 0x15)), false, 0xB0},
                      StatusCase{"NoSectorWrittenYet", LastSector::None,
                                 Answer::Bytes(StatusAnswer(0xB0, 0x0A, 0x55, 0x66)), false, 0xB0},
                      StatusCase{"StatusBelowRange", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xAF, 0x0A, 3, kSum3)), false, 0x99},
                      StatusCase{"StatusAboveRange", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xB3, 0x0A, 3, kSum3)), false, 0x99},
                      StatusCase{"NoAnswerYet", LastSector::Sector3,
                                 Answer::Bytes(StatusAnswer(0xFF, 0xFF, 0xFF, 0xFF)), false, 0x99},
                      StatusCase{"ReportIdNotZero", LastSector::Sector3,
                                 Answer::Bytes(Bytes({0x01, 0xB0, 0x0A, 3, kSum3, 0, 0, 0, 0})),
                                 false, 0x99},
                      StatusCase{"ReceiveFails", LastSector::Sector3, Answer::Fail(), false, 0x99}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer as it came is handed over for the debug update's status dump, also when it confirms
// nothing; a failed receive has no answer to hand over.
TEST_F(ProtocolFixture, ReadSectorStatusGivesTheAnswerAsItCame) {
    auto device = AttachController();
    Select();
    // The three queued answers are taken in order by the three reads below.
    device->QueueAnswer(
        kCommandIfc, Answer::Bytes(Bytes({0x00, 0xB1, 0x0A, 0x03, 0x6C, 0x00, 0x10, 0xFF, 0x0F})));
    device->QueueAnswer(kCommandIfc, Answer::Fail());
    device->QueueAnswer(kCommandIfc, Answer::Bytes(StatusAnswer(0x12, 0, 0, 0)));

    // No sector has been written, so this answer names another sector and confirms nothing, yet it
    // is final and keeps its status 0xB1.
    const protocol::SectorStatus named =
        tovik->ReadSectorStatus();  // no sector written: nothing confirmed
    EXPECT_TRUE(named.received);
    EXPECT_TRUE(named.final);
    EXPECT_FALSE(named.confirmed);
    EXPECT_TRUE(named.namedAnother);
    EXPECT_EQ(named.status, 0xB1);
    EXPECT_EQ(std::vector<uint8_t>(named.answer.begin(), named.answer.end()),
              Bytes({0x00, 0xB1, 0x0A, 0x03, 0x6C, 0x00, 0x10, 0xFF, 0x0F}));

    // The failed receive is neither final nor naming another sector.
    const protocol::SectorStatus failed = tovik->ReadSectorStatus();
    EXPECT_FALSE(failed.received);
    EXPECT_FALSE(failed.final);
    EXPECT_FALSE(failed.namedAnother);

    // Status 0x12 is outside 0xB0 to 0xB2, so the answer is received but not final.
    const protocol::SectorStatus invalid = tovik->ReadSectorStatus();
    EXPECT_TRUE(invalid.received);
    EXPECT_FALSE(invalid.final);
    EXPECT_FALSE(invalid.namedAnother);  // not a final answer: reading again may bring one
    EXPECT_EQ(invalid.answer[1], 0x12);
}

// ---- ApplyImageChecksum ----

struct ChecksumCase {
    const char* name;
    uint16_t chip;
    // With marker set, byte area-1 also becomes 0xC5.
    bool marker;
    // The size of the chip's checksum area in bytes; the checksum goes at area-2.
    std::size_t area;
    uint8_t checksum;
};

class ApplyImageChecksumTest : public ProtocolFixture,
                               public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ApplyImageChecksumTest, WritesOnlyTheChecksumAndTheMarker) {
    const ChecksumCase& c = GetParam();
    ASSERT_TRUE(tovik->SetChipModel(c.chip));
    // The image is larger than either area, and the bytes past the area must stay unchanged.
    std::vector<uint8_t> image(32769, 0x3C);
    // The final sector's content does not enter the sum.
    std::fill(image.begin() + static_cast<long>(c.area - 2048), image.end(), 0x99);
    std::vector<uint8_t> expected = image;
    // Only the checksum byte, and the marker when asked for, may differ from the input.
    expected[c.area - 2] = c.checksum;
    if (c.marker)
        expected[c.area - 1] = 0xC5;

    EXPECT_TRUE(tovik->ApplyImageChecksum(image, c.marker));

    EXPECT_EQ(image, expected);
}

// Chips 0x3301 and 0x3300 sum over a 0x6000 area, which is 11 counted sectors. Chips 0x2301 and
// 0x2600 sum over 0x8000, which is 15 counted sectors.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyImageChecksumTest,
    // 11 x 0x3C = 0x294, so 0x6C; 15 x 0x3C = 0x384, so 0x7C.
    ::testing::Values(ChecksumCase{"Area0x6000", 0x3301, false, 0x6000, 0x6C},
                      ChecksumCase{"Area0x6000WithMarker", 0x3300, true, 0x6000, 0x6C},
                      ChecksumCase{"Area0x8000", 0x2301, false, 0x8000, 0x7C},
                      ChecksumCase{"Area0x8000WithMarker", 0x2600, true, 0x8000, 0x7C}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolFixture, TheChecksumSumsTheLastByteOfEachSectorButTheFinal) {
    ASSERT_TRUE(tovik->SetChipModel(0x3301));
    std::vector<uint8_t> image(0x6000, 0);
    // The last bytes of sectors 0 to 10 are 1 to 11, which add up to 66.
    for (int k = 0; k < 11; ++k) image[2048 * k + 2047] = static_cast<uint8_t>(k + 1);  // sum 66
    EXPECT_TRUE(tovik->ApplyImageChecksum(image, false));
    // 0x5FFE is area-2 for 0x6000; 256 - 66 = 190 makes the total 0 modulo 256.
    EXPECT_EQ(image[0x5FFE], 256 - 66);
    unsigned sum = image[0x5FFE];
    for (int k = 0; k < 11; ++k) sum += image[2048 * k + 2047];
    EXPECT_EQ(sum % 256, 0u);
}

TEST_F(ProtocolFixture, ApplyImageChecksumRefusesAMissingOrShortImage) {
    ASSERT_TRUE(tovik->SetChipModel(0x2301));  // 0x8000 area
    std::vector<uint8_t> image(0x6000, 0x3C);
    EXPECT_FALSE(tovik->ApplyImageChecksum({}, false));
    // A 0x6000 image is shorter than the 0x8000 area, so it is refused.
    EXPECT_FALSE(tovik->ApplyImageChecksum(image, true));
    // The refused image is left untouched.
    EXPECT_EQ(image, std::vector<uint8_t>(0x6000, 0x3C));
}

// ---- NegatedByteSum ----

struct SumCase {
    const char* name;
    std::vector<uint8_t> data;
    // The length is passed separately from the data, so it can be shorter, zero or negative.
    int length;
    uint8_t expected;
};

class NegatedByteSumTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(NegatedByteSumTest, BringsTheSumToZero) {
    const SumCase& c = GetParam();
    // Empty data is passed as a null pointer.
    const uint8_t* data = c.data.empty() ? nullptr : c.data.data();
    EXPECT_EQ(CIcTovik::NegatedByteSum(data, c.length), c.expected);
}

// For example, 'a' + 'b' + 'c' = 294 = 0x126, whose low byte 0x26 negates to 0xDA. 0x80 + 0x80
// wraps to 0. Zero or negative length, and null data, give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NegatedByteSumTest,
    ::testing::Values(SumCase{"abc", Bytes({'a', 'b', 'c'}), 3, 0xDA},
                      SumCase{"ZeroSector", std::vector<uint8_t>(2048, 0), 2048, 0},
                      SumCase{"One", Bytes({1}), 1, 0xFF},
                      SumCase{"WrapsToZero", Bytes({0x80, 0x80}), 2, 0},
                      SumCase{"OnlyTheGivenLength", Bytes({1, 2, 3}), 2, 0xFD},
                      SumCase{"LengthZero", Bytes({1, 2}), 0, 0},
                      SumCase{"NegativeLength", Bytes({1, 2}), -4, 0}, SumCase{"NoData", {}, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Control sub-commands ----

TEST_F(ProtocolFixture, BootRequestAndWriteStartGoOutOnceKeepingBytesSixToEight) {
    auto device = AttachController();
    Select();
    // Bytes 0 to 5 are overwritten by each sub-command, while bytes 6 to 8 keep these values.
    TovikFields::CommandReport(*tovik) = {9, 9, 9, 9, 9, 9, 0x16, 0x17, 0x18};
    EXPECT_TRUE(tovik->SendBootRequest());
    EXPECT_TRUE(tovik->SendWriteStart());
    // From here on, every set transfer fails.
    device->FailAllSets(true);
    EXPECT_FALSE(tovik->SendBootRequest());
    auto sets = device->Transfers();
    // Three transfers: the boot request, the write start, and the single failed boot request.
    ASSERT_EQ(sets.size(), 3u);  // the failed request was not retried
    // Boot request: 0xC4 0x05 with 0x10 in byte 3.
    EXPECT_EQ(sets[0].bytes, Bytes({0x00, 0xC4, 0x05, 0x10, 0x00, 0x00, 0x16, 0x17, 0x18}));
    // Write start: 0xC4 0x05 with 0x10 in byte 4.
    EXPECT_EQ(sets[1].bytes, Bytes({0x00, 0xC4, 0x05, 0x00, 0x10, 0x00, 0x16, 0x17, 0x18}));
}

struct ControlCase {
    const char* name;
    protocol::ControlBytes control;
    std::vector<uint8_t> expected;
};

class ControlCommandTest : public ProtocolFixture,
                           public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCommandTest, GoesOutThroughTheRetriedCommand) {
    auto device = AttachController();
    Select();
    // Only the first set fails, so the command goes out on the second attempt.
    device->FailSets(1);
    TovikFields::CommandReport(*tovik) = {0, 0, 0, 0, 0, 0, 0x21, 0x22, 0x23};
    EXPECT_TRUE(tovik->SendControlCommand(GetParam().control));
    auto sets = device->Transfers();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].bytes, GetParam().expected);
    // The clock records two 120 ms sleeps over the two attempts.
    EXPECT_EQ(clock->Sleeps(), Ms({120, 120}));
}

// Write end and restart are fixed commands. The DFU start and abort bytes depend on the chip id:
// 0x26 start is 0x06 0x03, 0x29 abort matches write end, 0x33 start is 0x05 0xF1, and 0x22 abort
// is 0x05 0xF2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCommandTest,
    ::testing::Values(ControlCase{"WriteEnd", protocol::kWriteEnd,
                                  Bytes({0x00, 0xC4, 0x06, 0x00, 0x00, 0x00, 0x21, 0x22, 0x23})},
                      ControlCase{"Restart", protocol::kRestart,
                                  Bytes({0x00, 0xC4, 0x01, 0x00, 0x00, 0x00, 0x21, 0x22, 0x23})},
                      ControlCase{"DfuStartOf0x26", protocol::DfuStartCommand(0x2601),
                                  Bytes({0x00, 0xC4, 0x06, 0x03, 0x00, 0x00, 0x21, 0x22, 0x23})},
                      ControlCase{"DfuAbortOf0x29", protocol::DfuAbortCommand(0x2901),
                                  Bytes({0x00, 0xC4, 0x06, 0x00, 0x00, 0x00, 0x21, 0x22, 0x23})},
                      ControlCase{"DfuStartOf0x33", protocol::DfuStartCommand(0x3301),
                                  Bytes({0x00, 0xC4, 0x05, 0xF1, 0x00, 0x00, 0x21, 0x22, 0x23})},
                      ControlCase{"DfuAbortOf0x22", protocol::DfuAbortCommand(0x2201),
                                  Bytes({0x00, 0xC4, 0x05, 0xF2, 0x00, 0x00, 0x21, 0x22, 0x23})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace protocol_test
