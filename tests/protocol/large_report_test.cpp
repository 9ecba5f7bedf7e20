// The large-report interfaces: the search and its probes, and the send and receive workers with
// their time-outs. A worker that outlives its caller's wait must not touch the caller's buffer,
// the channel's LargeReportBuffer or the protocol object afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using protocol::CIcTovik;

// An interface path of the device of kCommandPath (instance 7&1a2b3c4d&0), told apart by `tag`,
// and padded with '0' in its class part to `units` when that is longer.
std::u16string SameDevicePath(std::u16string_view tag, std::size_t units = 0) {
    // Example: tag u"f" with units 127 gives the fixed prefix, "f#{", enough '0's, and the closing
    // '}', exactly 127 units in all. With units 0, or any value not longer than the unpadded path,
    // nothing is added and the path ends "#{}".
    std::u16string path = u"\\\\?\\hid#vid_1a2b&pid_00c3&mi_01#7&1a2b3c4d&0&";
    path += tag;
    path += u"#{";
    // One unit is held back for the '}' appended on return, so a padded result has exactly `units`
    // units.
    const std::size_t closing = 1;
    if (path.size() + closing < units)
        path.append(units - path.size() - closing, u'0');
    return path + u"}";
}

// Puts i as three decimal digits after 'L'. For example, i = 42 gives 0, 4 and 2, so the tag is
// "L042". The paths stay short, distinct and of the same device.
std::u16string ShortPath(int i) {
    std::u16string tag = u"L000";
    tag[1] = static_cast<char16_t>(u'0' + i / 100);
    tag[2] = static_cast<char16_t>(u'0' + i / 10 % 10);
    tag[3] = static_cast<char16_t>(u'0' + i % 10);
    return SameDevicePath(tag);
}

// Reset, then the command path of the device whose interfaces the test lists.
void ResetOnTheDevice(CIcTovik& tovik) {
    tovik.Reset();
    ASSERT_TRUE(tovik.SetDevicePath(kCommandPath));
}

// Byte i is seed + 7·i modulo 256. For example, seed 0x0A gives 0x0A, 0x11, 0x18 and so on.
// Neighbouring bytes differ, so a shifted or cut copy fails an equality check.
std::vector<uint8_t> Pattern(std::size_t length, uint8_t seed) {
    std::vector<uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

using LargeReportSearch = ProtocolFixture;

// Four interfaces are listed: the controller's command and large-report interfaces, another
// product's large-report interface, and a mouse. Only kLargePath ends up in the list, and the
// search also stores the vid and pid it was given.
TEST_F(LargeReportSearch, FindsTheCollectionOfTheDeviceWithTheIdsByQueryProbes) {
    AttachController(0x3301, true, kPid);
    // Another product of the same vendor with its own large-report interface.
    Attach({LargeReportInterface(u"other-large", kVid, kOtherPid, 0x3301)});
    Attach({MouseInterface(u"plain-mouse", kVid, kPid, 0x3301)});
    ResetOnTheDevice(*tovik);

    EXPECT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));

    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 1);
    EXPECT_EQ(tovik->LargeReportPathAt(0), kLargePath);
    EXPECT_EQ(TovikFields::LargeReportIndex(*tovik), 0);
    EXPECT_EQ(TovikFields::LargeReportVid(*tovik), kVid);
    EXPECT_EQ(TovikFields::LargeReportPid(*tovik), kPid);
    auto opens = bus->Opens();
    EXPECT_EQ(opens.size(), 4u);  // every listed interface is probed once
    for (const auto& open : opens) EXPECT_EQ(open.second, platform::OpenMode::Query);
    // Each probe is waited on with a 30000 ms time-out, and each ended in time.
    ASSERT_EQ(clock->Waits().size(), 4u);
    for (const auto& wait : clock->Waits()) {
        EXPECT_EQ(wait.timeout, platform::Millis(30000));
        EXPECT_TRUE(wait.ended);
    }
    // The virtual clock never moved, because no probe needed its time-out.
    EXPECT_EQ(Now(), platform::Millis(0));
}

// The second search, for kOtherPid, lists only a command interface for that product. It fails and
// empties the list, but the vid and pid stored by the first search stay.
TEST_F(LargeReportSearch, ADeviceWithoutTheCollectionKeepsThePreviousIds) {
    AttachController(0x3301, true, kPid);
    Attach({CommandInterface(u"other-command", kVid, kOtherPid, 0x3301)});
    ResetOnTheDevice(*tovik);
    ASSERT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));
    TovikFields::LargeReportIndex(*tovik) = 0;

    EXPECT_FALSE(tovik->FindLargeReportInterfaces(kVid, kOtherPid));

    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 0);
    EXPECT_EQ(TovikFields::LargeReportVid(*tovik), kVid);
    EXPECT_EQ(TovikFields::LargeReportPid(*tovik), kPid);
}

TEST_F(LargeReportSearch, AFailedListingFindsNothing) {
    AttachController();
    ResetOnTheDevice(*tovik);
    ASSERT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));
    // The listing failure also empties the list filled by the earlier, successful search.
    sim->SetListingFails(true);
    EXPECT_FALSE(tovik->FindLargeReportInterfaces(kVid, kPid));
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 0);
    EXPECT_FALSE(tovik->HasLargeReportInterface());
}

// The 128-unit path is listed first. Its absence from Opens() shows it was skipped without being
// opened, not probed and rejected.
TEST_F(LargeReportSearch, PathsLongerThan127UnitsAreNotProbed) {
    const std::u16string fits = SameDevicePath(u"f", 127);
    const std::u16string tooLong = SameDevicePath(u"t", 128);
    ASSERT_EQ(fits.size(), 127u);
    ASSERT_EQ(tooLong.size(), 128u);
    Attach({LargeReportInterface(tooLong, kVid, kPid, 0x3301),
            LargeReportInterface(fits, kVid, kPid, 0x3301)});
    ResetOnTheDevice(*tovik);
    EXPECT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 1);
    EXPECT_EQ(tovik->LargeReportPathAt(0), fits);
    auto opens = bus->Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].first, fits);
}

// found: whether the search must succeed when the large-report interface sits at largeAt.
struct MemberCase {
    const char* name;
    int largeAt;  // position of the large-report interface among 130 listed interfaces
    bool found;
};

class SearchMembersTest : public ProtocolFixture,
                          public ::testing::WithParamInterface<MemberCase> {};

// Every other interface is a mouse of the same vid and pid, and each of the first 127 is still
// opened. Index 126 is the last interface examined, 127 the first one passed over, and 0 the first
// one listed.
TEST_P(SearchMembersTest, OnlyTheFirst127InterfacesAreExamined) {
    std::vector<platform::SimInterface> interfaces;
    for (int i = 0; i < 130; ++i) {
        interfaces.push_back(i == GetParam().largeAt
                                 ? LargeReportInterface(ShortPath(i), kVid, kPid, 0x3301)
                                 : MouseInterface(ShortPath(i), kVid, kPid, 0x3301));
    }
    Attach(std::move(interfaces));
    ResetOnTheDevice(*tovik);
    EXPECT_EQ(tovik->FindLargeReportInterfaces(kVid, kPid), GetParam().found);
    EXPECT_EQ(bus->Opens().size(), 127u);
}

// Each instance is named after the case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, SearchMembersTest,
                         ::testing::Values(MemberCase{"Index126", 126, true},
                                           MemberCase{"Index127", 127, false},
                                           MemberCase{"Index0", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first probe's open hangs until released. Its wait gives up after 30000 ms of virtual time,
// and the second probe then answers at once, so the total is exactly 30000 ms.
TEST_F(LargeReportSearch, AHungProbeCostsThirtySecondsAndFindsNothing) {
    const std::u16string hangs = SameDevicePath(u"hangs");
    const std::u16string answers = SameDevicePath(u"answers");
    Attach({LargeReportInterface(hangs, kVid, kPid, 0x3301),
            LargeReportInterface(answers, kVid, kPid, 0x3301)});
    ResetOnTheDevice(*tovik);
    bus->HangOpensOf(hangs);

    EXPECT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));

    EXPECT_EQ(Now(), platform::Millis(30000));
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 1);
    EXPECT_EQ(tovik->LargeReportPathAt(0), answers);
    ASSERT_EQ(clock->Waits().size(), 2u);
    // Entry 0 belongs to the hung probe, because its interface is listed first.
    EXPECT_FALSE(clock->Waits()[0].ended);
    // The hung probe ends later and must add nothing to the list.
    bus->ReleaseOpens();
    // Waits for the released probe to finish. The count is checked only after that, so a late
    // addition would show.
    platform::WaitForWorkers();
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 1);
}

// With no Reset, no device is current, so the probes have no list to fill.
TEST_F(LargeReportSearch, WithoutACurrentDeviceTheProbesFindNothing) {
    AttachController();
    EXPECT_FALSE(tovik->FindLargeReportInterfaces(kVid, kPid));  // never reset
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 0);
}

// Reset makes an object the current device, and the probes write into the current device's list.
// Here `other` gains the entry, while the object that searched reports failure and keeps an empty
// list.
TEST_F(LargeReportSearch, ProbesFillTheListOfTheCurrentDevice) {
    AttachController();
    CIcTovik other;
    tovik->Reset();
    other.Reset();  // `other` is now the current device
    EXPECT_FALSE(tovik->FindLargeReportInterfaces(kVid, kPid));
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 0);
    EXPECT_EQ(TovikFields::LargeReportCount(other), 1);
}

TEST_F(LargeReportSearch, EntriesKeepTheirBuffersAndANewSearchOverwritesFromEntryZero) {
    Attach({LargeReportInterface(SameDevicePath(u"first"), kVid, kPid, 0x3301),
            LargeReportInterface(SameDevicePath(u"second"), kVid, kPid, 0x3301)});
    // A third interface of another product, found only by the second search.
    Attach({LargeReportInterface(SameDevicePath(u"third"), kVid, kOtherPid, 0x3301)});
    ResetOnTheDevice(*tovik);
    ASSERT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));
    ASSERT_EQ(TovikFields::LargeReportCount(*tovik), 2);
    // The raw pointers are kept to show that the second search reuses the same entry objects
    // rather than replacing them.
    const protocol::LargeReportPath* entry0 = TovikFields::LargeReportPaths(*tovik)[0].get();
    const protocol::LargeReportPath* entry1 = TovikFields::LargeReportPaths(*tovik)[1].get();

    ASSERT_TRUE(tovik->FindLargeReportInterfaces(kVid, kOtherPid));

    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 1);
    EXPECT_EQ(tovik->LargeReportPathAt(0), SameDevicePath(u"third"));
    EXPECT_EQ(TovikFields::LargeReportPaths(*tovik)[0].get(), entry0);
    EXPECT_EQ(TovikFields::LargeReportPaths(*tovik)[1].get(), entry1);
    // Entry 1 still exists, but the path of an entry at or past the count reads as empty.
    EXPECT_TRUE(tovik->LargeReportPathAt(1).empty());  // beyond the count
}

// ---- SendLargeReport ----

using LargeReportSend = ProtocolFixture;

// One Set of exactly the caller's 2053 bytes goes to interface 1, after one Write-mode open of
// kLargePath. The single wait uses a 10000 ms time-out and ended with no virtual time spent.
TEST_F(LargeReportSend, SendsTheCallersBytesOnTheLargeReportInterface) {
    auto device = AttachController();
    Select();
    std::vector<uint8_t> report = Pattern(2053, 0x0A);

    EXPECT_TRUE(tovik->SendLargeReport(report.data(), static_cast<int>(report.size())));

    auto sent = device->TransfersOn(kLargeIfc);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, Kind::Set);
    EXPECT_EQ(sent[0].bytes, report);
    auto opens = bus->Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].first, kLargePath);
    EXPECT_EQ(opens[0].second, platform::OpenMode::Write);
    ASSERT_EQ(clock->Waits().size(), 1u);
    EXPECT_EQ(clock->Waits()[0].timeout, platform::Millis(10000));
    EXPECT_EQ(Now(), platform::Millis(0));
}

// Every Set fails, yet the send reports success. Its result shows only that the worker ended
// before the time-out.
TEST_F(LargeReportSend, TheWorkersOwnTransferResultIsNotConsulted) {
    auto device = AttachController();
    Select();
    device->FailAllSets(true);
    std::vector<uint8_t> report = Pattern(19, 0x07);
    EXPECT_TRUE(tovik->SendLargeReport(report.data(), 19));
    ASSERT_EQ(device->TransfersOn(kLargeIfc).size(), 1u);
    EXPECT_FALSE(device->TransfersOn(kLargeIfc)[0].ok);
}

// Each value names the one precondition the case breaks before calling SendLargeReport.
enum class Refusal {
    NoInterface,
    IndexAtCount,
    NegativeIndex,
    NullBuffer,
    ZeroLength,
    NegativeLength,
    EmptyEntry
};

struct RefusalCase {
    const char* name;
    Refusal refusal;
};

class SendLargeReportRefusalTest : public ProtocolFixture,
                                   public ::testing::WithParamInterface<RefusalCase> {};

// After Select the count is 1 and the index 0. Each case breaks exactly one condition, and any
// refusal must come before a worker starts, shown by no wait, no open and no transfer.
TEST_P(SendLargeReportRefusalTest, RefusesWithoutAThreadAndWithoutSending) {
    auto device = AttachController();
    Select();
    ASSERT_EQ(TovikFields::LargeReportCount(*tovik), 1);
    std::vector<uint8_t> report = Pattern(64, 1);
    const uint8_t* buffer = report.data();
    int length = 64;
    switch (GetParam().refusal) {
        case Refusal::NoInterface:
            TovikFields::LargeReportCount(*tovik) = 0;
            break;
        case Refusal::IndexAtCount:
            TovikFields::LargeReportIndex(*tovik) = 1;
            break;
        case Refusal::NegativeIndex:
            TovikFields::LargeReportIndex(*tovik) = -1;
            break;
        case Refusal::NullBuffer:
            buffer = nullptr;
            break;
        case Refusal::ZeroLength:
            length = 0;
            break;
        case Refusal::NegativeLength:
            length = -5;
            break;
        case Refusal::EmptyEntry:
            // Zero-fills the stored path of entry 0, so that entry reads as empty.
            TovikFields::LargeReportPaths(*tovik)[0]->fill(0);
            break;
    }
    EXPECT_FALSE(tovik->SendLargeReport(buffer, length));
    EXPECT_TRUE(clock->Waits().empty());  // no worker was started
    EXPECT_TRUE(bus->Opens().empty());
    EXPECT_TRUE(device->Transfers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SendLargeReportRefusalTest,
                         ::testing::Values(RefusalCase{"NoInterface", Refusal::NoInterface},
                                           RefusalCase{"IndexAtCount", Refusal::IndexAtCount},
                                           RefusalCase{"NegativeIndex", Refusal::NegativeIndex},
                                           RefusalCase{"NullBuffer", Refusal::NullBuffer},
                                           RefusalCase{"ZeroLength", Refusal::ZeroLength},
                                           RefusalCase{"NegativeLength", Refusal::NegativeLength},
                                           RefusalCase{"EmptyEntry", Refusal::EmptyEntry}),
                         [](const auto& info) { return std::string(info.param.name); });

// A search over 127 large-report interfaces of the same device fills all 127 entries. After that,
// both SendLargeReport and WriteSector refuse at once, with no worker and no open.
TEST_F(LargeReportSend, A127InterfaceListIsRefused) {
    std::vector<platform::SimInterface> interfaces;
    for (int i = 0; i < 127; ++i) {
        interfaces.push_back(LargeReportInterface(ShortPath(i), kVid, kPid, 0x3301));
    }
    auto device = Attach(std::move(interfaces));
    ResetOnTheDevice(*tovik);
    ASSERT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));
    ASSERT_EQ(TovikFields::LargeReportCount(*tovik), 127);
    // Drops the probes' waits and opens, so the checks below see only the two calls.
    clock->ClearLog();
    bus->ClearOpens();
    std::vector<uint8_t> report = Pattern(2053, 3);

    EXPECT_FALSE(tovik->SendLargeReport(report.data(), 2053));
    EXPECT_FALSE(tovik->WriteSector(0, std::span<const uint8_t>(report.data(), 2048)));

    EXPECT_TRUE(clock->Waits().empty());
    EXPECT_TRUE(bus->Opens().empty());
}

// The Set hangs, so the wait gives up at 10000 ms and the send returns false. The device reads the
// data only after release, so recorded bytes equal to `original` show the worker sent its own
// copy, not the caller's reused and freed buffer.
TEST_F(LargeReportSend, AHungWorkerCostsTenSecondsAndNeverReadsTheCallersBufferAfterwards) {
    auto device = AttachController();
    Select();
    device->HangNext(Kind::Set, kLargeIfc);
    const std::vector<uint8_t> original = Pattern(2053, 0x21);
    auto report = std::make_unique<std::vector<uint8_t>>(original);

    EXPECT_FALSE(tovik->SendLargeReport(report->data(), 2053));

    EXPECT_EQ(Now(), platform::Millis(10000));
    ASSERT_EQ(clock->Waits().size(), 1u);
    EXPECT_FALSE(clock->Waits()[0].ended);
    // The caller reuses and then frees its buffer; the worker still holds its transfer.
    std::fill(report->begin(), report->end(), 0xEE);
    report.reset();
    EXPECT_EQ(platform::LiveWorkers(), 1);
    device->Release();
    platform::WaitForWorkers();
    auto sent = device->TransfersOn(kLargeIfc);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, original);
    EXPECT_EQ(Now(), platform::Millis(10000));  // the late end costs no further time
}

// The first send hangs and fails, and the second runs and succeeds while the first is still
// parked.
TEST_F(LargeReportSend, ALaterTransferDoesNotCollideWithAHungOne) {
    auto device = AttachController();
    Select();
    device->HangNext(Kind::Set, kLargeIfc);
    std::vector<uint8_t> first = Pattern(100, 1);
    std::vector<uint8_t> second = Pattern(100, 2);

    EXPECT_FALSE(tovik->SendLargeReport(first.data(), 100));
    EXPECT_TRUE(tovik->SendLargeReport(second.data(), 100));
    device->Release();
    platform::WaitForWorkers();

    auto sent = device->TransfersOn(kLargeIfc);
    ASSERT_EQ(sent.size(), 2u);
    // Transfers are logged when they end, so the later send comes first.
    EXPECT_EQ(sent[0].bytes, second);  // recorded when it ended
    EXPECT_EQ(sent[1].bytes, first);
}

// The worker parked in the device outlives the protocol object. Once released, it still completes
// the transfer with the bytes it was given.
TEST_F(LargeReportSend, TheProtocolObjectMayGoWhileItsWorkerHangs) {
    auto device = AttachController();
    Select();
    device->HangNext(Kind::Set, kLargeIfc);
    std::vector<uint8_t> report = Pattern(2053, 5);
    EXPECT_FALSE(tovik->SendLargeReport(report.data(), 2053));
    tovik.reset();
    EXPECT_EQ(protocol::CurrentDevice(), nullptr);
    device->Release();
    platform::WaitForWorkers();
    ASSERT_EQ(device->TransfersOn(kLargeIfc).size(), 1u);
    EXPECT_EQ(device->TransfersOn(kLargeIfc)[0].bytes, report);
}

// Inside the block, `later` is current with an empty list. The worker started for `tovik` finds
// nothing there and still ends in time, so the send reports success.
TEST_F(LargeReportSend, TheWorkerUsesTheListOfTheCurrentDevice) {
    auto device = AttachController();
    Select();
    {
        CIcTovik later;
        later.Reset();  // current, with an empty list
        std::vector<uint8_t> report = Pattern(16, 9);
        EXPECT_TRUE(tovik->SendLargeReport(report.data(), 16));  // the worker finds nothing to do
    }
    EXPECT_EQ(protocol::CurrentDevice(), nullptr);  // the destroyed object is no longer current
    std::vector<uint8_t> report = Pattern(16, 9);
    // With no current device, this send also reports success without opening anything or sending
    // anything.
    EXPECT_TRUE(tovik->SendLargeReport(report.data(), 16));
    EXPECT_TRUE(device->TransfersOn(kLargeIfc).empty());
    EXPECT_TRUE(bus->Opens().empty());
}

// ---- ReceiveLargeReport ----

using LargeReportReceive = ProtocolFixture;

// Byte 0 of the buffer carries the report id asked for. The Get hands in the whole 2053-byte
// buffer, and the answer, whose byte 1 differs from the id, replaces it entirely.
TEST_F(LargeReportReceive, CopiesTheReportIntoTheCallersBuffer) {
    auto device = AttachController();
    Select();
    std::vector<uint8_t> answer = Pattern(2053, 0x40);
    answer[0] = 0xB0;
    answer[1] = 0x04;
    device->QueueAnswer(kLargeIfc, Answer::Bytes(answer));
    std::vector<uint8_t> buffer(2053, 0);
    buffer[0] = 0x04;

    EXPECT_TRUE(tovik->ReceiveLargeReport(buffer.data(), 2053));

    EXPECT_EQ(buffer, answer);
    auto gets = device->TransfersOn(kLargeIfc);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].kind, Kind::Get);
    EXPECT_EQ(gets[0].bytes[0], 0x04);  // the report id asked for
    EXPECT_EQ(gets[0].bytes.size(), 2053u);
    // The receive also opens the interface in Write mode.
    EXPECT_EQ(bus->Opens()[0].second, platform::OpenMode::Write);
}

// A failed answer is not copied, and the send-side rule holds here too: the result says only that
// the worker ended in time.
TEST_F(LargeReportReceive, AFailedGetLeavesTheBufferAsItWas) {
    auto device = AttachController();
    Select();
    device->QueueAnswer(kLargeIfc, Answer::Fail());
    std::vector<uint8_t> buffer(68, 0);
    buffer[0] = 0x05;
    const std::vector<uint8_t> before = buffer;
    EXPECT_TRUE(tovik->ReceiveLargeReport(buffer.data(), 68));  // the worker ended in time
    EXPECT_EQ(buffer, before);
}

// The Get hangs with a 2053-byte late answer of 0xB0. After the time-out the device copies that
// answer into the buffer the worker handed in. The caller's buffer stays as it was, so the worker
// read into a buffer of its own.
TEST_F(LargeReportReceive, AWorkerReleasedAfterTheTimeOutNeverWritesIntoTheCallersBuffer) {
    auto device = AttachController();
    Select();
    device->HangNext(Kind::Get, kLargeIfc, std::vector<uint8_t>(2053, 0xB0));
    std::vector<uint8_t> buffer(2053, 0);
    buffer[0] = 0x04;
    const std::vector<uint8_t> before = buffer;

    EXPECT_FALSE(tovik->ReceiveLargeReport(buffer.data(), 2053));
    EXPECT_EQ(Now(), platform::Millis(10000));
    device->Release();
    platform::WaitForWorkers();

    EXPECT_EQ(buffer, before);
    ASSERT_EQ(device->TransfersOn(kLargeIfc).size(), 1u);  // the late answer did arrive
}

// The controller has no large-report interface, so Select leaves the list empty and the receive
// refuses before starting a worker.
TEST_F(LargeReportReceive, RefusedWithoutAnInterface) {
    AttachController(0x3301, false);
    Select();
    std::vector<uint8_t> buffer(19, 0);
    EXPECT_FALSE(tovik->ReceiveLargeReport(buffer.data(), 19));
    EXPECT_TRUE(clock->Waits().empty());
}

}  // namespace
}  // namespace protocol_test
