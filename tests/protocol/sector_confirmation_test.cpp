// What makes a sector written: the interface took its report (WriteSector gives the worker's set
// result), and the interface chosen is the large-report interface of the same device as the
// command channel. Also: no exception leaves the protocol object.
#include <gtest/gtest.h>

#include <new>

#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using protocol::CIcTovik;
using protocol::SectorSend;

// Each byte is the low eight bits of seed XOR its index. For seed 7, byte 1 is 6 and byte 263 is
// 0x07 again, so the pattern repeats every 256 bytes and each seed gives different content.
std::vector<uint8_t> Sector(uint8_t seed) {
    std::vector<uint8_t> data(2048);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed ^ i);
    return data;
}

// ---- WriteSector gives the set result ----------------------------------------------------------

TEST_F(ProtocolFixture, WriteSectorIsTrueOnlyWhenTheInterfaceTookTheReport) {
    auto device = AttachController();
    Select();
    const std::vector<uint8_t> data = Sector(7);
    // It starts as Taken, the success value, so every later expectation of another value shows
    // that the call wrote it.
    SectorSend how = SectorSend::Taken;

    // Only the next set fails. The first write reports SetFailed, and the write right after it
    // goes through and reports Taken.
    device->FailSets(1);
    EXPECT_FALSE(tovik->WriteSector(2, data, &how));
    EXPECT_EQ(how, SectorSend::SetFailed);

    EXPECT_TRUE(tovik->WriteSector(2, data, &how));
    EXPECT_EQ(how, SectorSend::Taken);

    // The set on the large-report interface blocks until Release(). WriteSector gives up and
    // reports TimedOut instead of waiting on it.
    device->HangNext(Kind::Set, kLargeIfc);
    EXPECT_FALSE(tovik->WriteSector(3, data, &how));
    EXPECT_EQ(how, SectorSend::TimedOut);
    // The release must come before WaitForWorkers, because the hung set only ends once it is
    // released.
    device->Release();
    platform::WaitForWorkers();  // the hung set is recorded once it ends

    // Only three sets ever reached the large-report interface: the failed one, the taken one and
    // the hung one. The NotSent write for sector 63 added no transfer.
    EXPECT_FALSE(tovik->WriteSector(63, data, &how));
    EXPECT_EQ(how, SectorSend::NotSent);
    EXPECT_EQ(device->TransfersOn(kLargeIfc).size(), 3u);
}

TEST_F(ProtocolFixture, ARefusedLargeReportNodeIsAFailedSetWhileTheCommandNodeWorks) {
    auto device = AttachController();
    Select();
    // Only transfer opens of the large-report path are refused; query opens and the command path
    // still open.
    bus->RefuseOpens(kLargePath);
    SectorSend how = SectorSend::Taken;

    EXPECT_FALSE(tovik->WriteSector(0, Sector(1), &how));

    EXPECT_EQ(how, SectorSend::SetFailed);
    // No transfer is recorded, so the refusal happens before any set. It is still reported as
    // SetFailed, not NotSent.
    EXPECT_TRUE(device->TransfersOn(kLargeIfc).empty());
    EXPECT_TRUE(tovik->SendFrame(0xC4, 0x08, 0, 0, 0, 0, 0, 0));  // the command node works
}

// ---- The large-report interface of the same device ---------------------------------------------

TEST(DeviceInstance, IsTheInstanceWithoutItsCollectionField) {
    // As the cases show, the instance is the '#'-separated field after the hardware ids, with its
    // last '&' field dropped. "4&1-3.4&0001" gives "4&1-3.4". A path without a class part after
    // it, or an instance with no field left, gives an empty result.
    struct Case {
        std::u16string_view path;
        std::u16string_view instance;
    };
    const Case cases[] = {
        {u"\\\\?\\hid#vid_1a2b&pid_00c3&mi_01&col02#4&1-3.4&0001#{4d1e55b2-f16f-11cf-88cb-"
         u"001111000030}",
         u"4&1-3.4"},
        {u"\\\\?\\hid#vid_1a2b&pid_0331&mi_00#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-"
         u"001111000030}",
         u"7&1a2b3c4d&0"},
        {u"\\\\?\\hid#vid_1234&pid_5678#0&0005&9f3c2a11&0000#{x}", u"0&0005&9f3c2a11"},
        {u"", u""},
        {u"L001", u""},
        {u"\\\\?\\hid#vid_1a2b#4&1-3.4&0001", u""},  // no class part after the instance
        {u"\\\\?\\hid#vid_1a2b#0001#{x}", u""},      // an instance without fields
        {u"\\\\?\\hid#vid_1a2b#&0001#{x}", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(protocol::DeviceInstanceOf(c.path), c.instance);
    }
    // Instances are compared without their collection field and regardless of letter case ("1A2B"
    // matches "1a2b"). A prefix such as "4&1-3" does not match "4&1-3.4", and two empty instances
    // never match.
    EXPECT_TRUE(protocol::SameDeviceInstance(u"a#b#4&1-3.4&0000#c", u"x#y#4&1-3.4&0002#z"));
    EXPECT_TRUE(protocol::SameDeviceInstance(u"a#b#7&1A2B&0&0000#c", u"a#b#7&1a2b&0&0003#c"));
    EXPECT_FALSE(protocol::SameDeviceInstance(u"a#b#4&1-3.4&0000#c", u"a#b#4&1-3.5&0000#c"));
    EXPECT_FALSE(protocol::SameDeviceInstance(u"a#b#4&1-3&0000#c", u"a#b#4&1-3.4&0000#c"));
    EXPECT_FALSE(protocol::SameDeviceInstance(u"L001", u"L001"));  // no instance: not the same
}

// The class part is appended so that DeviceInstanceOf finds an instance in these paths.
const std::u16string kClass = u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// PathOn(u"2&1-2", u"mi_00", 0) ends in "mi_00#2&1-2&0000" plus the class part, whose instance is
// "2&1-2". The collection is written as a single digit, so it must be 0 to 9.
std::u16string PathOn(std::u16string_view port, std::u16string_view ifc, int collection) {
    std::u16string path = u"\\\\?\\hid#vid_1a2b&pid_00c3&";
    path += ifc;
    path += u"#";
    path += port;
    path += u"&000";
    path += static_cast<char16_t>(u'0' + collection);
    return path + kClass;
}

struct ChoiceCase {
    const char* name;
    std::vector<std::u16string> largeReportPaths;  // in listing order
    std::u16string commandPath;
    int chosen;  // -1: none; no sector goes anywhere
};

// Lets gtest show the case's name instead of dumping its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

// Only kLargeA shares the command path's instance "2&1-2". kLargeB and kLargeC belong to other
// devices.
const std::u16string kCommandA = PathOn(u"2&1-2", u"mi_00", 0);
const std::u16string kLargeA = PathOn(u"2&1-2", u"mi_01&col03", 2);
const std::u16string kLargeB = PathOn(u"3&1-3", u"mi_01&col03", 2);
const std::u16string kLargeC = PathOn(u"4&1-4", u"mi_01&col03", 2);

const ChoiceCase kChoices[] = {
    {"OwnInterfaceListedFirst", {kLargeA, kLargeB}, kCommandA, 0},
    {"OwnInterfaceListedAfterTheOthers", {kLargeB, kLargeC, kLargeA}, kCommandA, 2},
    // Another controller's interface is never taken in place of the device's own.
    {"NoInterfaceOfTheSameDeviceTakesNone", {kLargeB, kLargeC}, kCommandA, -1},
    {"NoDevicePathTakesNone", {kLargeB, kLargeA}, u"", -1},
};

class LargeReportChoice : public ProtocolFixture,
                          public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LargeReportChoice, TheInterfaceOfTheCommandChannelsDeviceIsUsed) {
    const ChoiceCase& c = GetParam();
    // Each path becomes a device of its own, in listing order. The loop at the end matches
    // devices[i] with listing index i.
    for (const auto& path : c.largeReportPaths)
        Attach({LargeReportInterface(path, kVid, kPid, 0x3301)});
    tovik->Reset();
    // With no command path set, there is no instance to match against, so no interface may be
    // chosen.
    if (!c.commandPath.empty()) {
        ASSERT_TRUE(tovik->SetDevicePath(c.commandPath));
    }

    EXPECT_EQ(tovik->FindLargeReportInterfaces(kVid, kPid), c.chosen >= 0);

    // The count covers every listed interface, while the index names only the one of the command
    // channel's device.
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), static_cast<int>(c.largeReportPaths.size()));
    EXPECT_EQ(TovikFields::LargeReportIndex(*tovik), c.chosen);
    EXPECT_EQ(tovik->HasLargeReportInterface(), c.chosen >= 0);
    // The sector goes to the chosen interface, or nowhere.
    EXPECT_EQ(tovik->WriteSector(0, Sector(3)), c.chosen >= 0);
    // Exactly the chosen device saw one transfer. For -1 the cast gives the largest size_t, so no
    // device expects one.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i]->Transfers().size(), i == static_cast<std::size_t>(c.chosen) ? 1u : 0u)
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeReportChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- No exception leaves the protocol object ---------------------------------------------------

// A bus that cannot allocate anything.
class ThrowingBus final : public platform::HidBus {
  public:
    // Listing and opening both throw, so every operation fails at its first bus call.
    std::optional<std::vector<std::u16string>> ListInterfaces(platform::InterfaceClass) override {
        throw std::bad_alloc();
    }
    std::unique_ptr<platform::HidDevice> Open(const std::u16string&, platform::OpenMode) override {
        throw std::bad_alloc();
    }
};

// A device whose transfers throw, behind an ordinary listing.
class ThrowingDevice final : public platform::SimDevice {
  public:
    explicit ThrowingDevice(std::vector<platform::SimInterface> interfaces)
        : interfaces_(std::move(interfaces)) {}
    std::vector<platform::SimInterface> Interfaces() override { return interfaces_; }
    bool SetFeature(std::size_t, const uint8_t*, std::size_t) override { throw std::bad_alloc(); }
    bool GetFeature(std::size_t, uint8_t*, std::size_t) override { throw std::bad_alloc(); }

  private:
    std::vector<platform::SimInterface> interfaces_;
};

// Every operation that reaches the bus, on a protocol object whose bus throws.
void ExpectEveryOperationFailsWithoutThrowing(CIcTovik& tovik) {
    std::array<uint8_t, 16> buffer{};
    int flag = 0;
    int version = 0;
    uint8_t status = 0;
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.SendReport()));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.ReceiveReport()));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.SendFrame(0xC4, 0x08, 0, 0, 0, 0, 0, 0)));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.ReadFirmwareVersion(flag, version)));
    EXPECT_NO_THROW(EXPECT_EQ(tovik.QueryFirmwareVersion(), 0));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.IsInBootMode()));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.ReadWriteStatus(status)));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.WriteSector(0, Sector(1))));
    EXPECT_NO_THROW(tovik.SendLargeReport(buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_NO_THROW(tovik.ReceiveLargeReport(buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.SendControlCommand(protocol::kRestart)));
}

TEST_F(ProtocolFixture, ABusThatCannotAllocateFailsTheOperationsWithoutAnException) {
    // This object, not the fixture's tovik, uses the throwing bus. SetDevicePath still returns
    // true here, although every bus call throws.
    CIcTovik tovik(std::make_shared<ThrowingBus>(), clock);
    tovik.Reset();
    tovik.SetChipModel(0x3301);
    ASSERT_TRUE(tovik.SetDevicePath(kCommandPath));
    // The listing throws inside this call, and it must come back as false.
    EXPECT_NO_THROW(EXPECT_FALSE(tovik.FindLargeReportInterfaces(kVid, kPid)));
    ExpectEveryOperationFailsWithoutThrowing(tovik);
}

TEST_F(ProtocolFixture, TransfersThatThrowFailOnTheWindowsThreadAndOnTheWorkers) {
    // Both interfaces are listed normally, so the protocol object gets as far as the transfers
    // before anything throws.
    sim->Attach(std::make_shared<ThrowingDevice>(
        std::vector<platform::SimInterface>{CommandInterface(kCommandPath, kVid, kPid, 0x3301),
                                            LargeReportInterface(kLargePath, kVid, kPid, 0x3301)}));
    tovik->Reset();
    tovik->SetChipModel(0x3301);
    ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
    ASSERT_TRUE(tovik->FindLargeReportInterfaces(kVid, kPid));
    ExpectEveryOperationFailsWithoutThrowing(*tovik);
    // The first WriteSector inside ExpectEveryOperationFailsWithoutThrowing already failed. This
    // call also checks how it failed.
    SectorSend how = SectorSend::Taken;
    EXPECT_FALSE(tovik->WriteSector(0, Sector(1), &how));
    EXPECT_EQ(how, SectorSend::SetFailed);  // the worker's thrown set is a failed set
}

}  // namespace
}  // namespace protocol_test
