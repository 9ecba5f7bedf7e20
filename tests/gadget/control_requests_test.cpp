// Control requests as the kernel's HID driver sends them, answered from a virtual controller.
#include "tools/ostrel-gadget/control_requests.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

using Kind = gadget::ControlAnswer::Kind;

gadget::SetupPacket Packet(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                           uint16_t length) {
    return {type, request, value, index, length};
}
// HID GET_REPORT (0x01) as a class request to an interface (0xA1); wValue's high byte 3 marks a
// feature report and its low byte the id, so id 0x05 gives 0x0305.
gadget::SetupPacket GetFeature(uint8_t id, uint16_t interface, uint16_t length) {
    return Packet(0xA1, 0x01, uint16_t(0x0300 | id), interface, length);
}
// HID SET_REPORT (0x09), host to interface (0x21), with the same wValue as GetFeature.
gadget::SetupPacket SetFeature(uint8_t id, uint16_t interface, uint16_t length) {
    return Packet(0x21, 0x09, uint16_t(0x0300 | id), interface, length);
}

class ControlRequestsTest : public ::testing::Test {
  protected:
    // Members are built in declaration order: clock_ and controller_config_ come before
    // controller_, so MakeConfig can store the clock before the controller copies the config, and
    // requests_ comes last since it needs controller_.Device().
    ControlRequestsTest()
        : controller_(MakeConfig()),
          requests_(*gadget::MakeGadgetLayout(controller_config_), controller_.Device()) {}

    emulator::Config MakeConfig() {
        controller_config_.clock = clock_;
        return controller_config_;
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    emulator::Config controller_config_;
    emulator::VirtualController controller_;
    gadget::ControlRequests requests_;
};

TEST_F(ControlRequestsTest, ReportDescriptorsPerInterfaceCutToTheLengthAsked) {
    // A standard GET_DESCRIPTOR (0x06) to an interface (0x81) for descriptor type 0x22, the report
    // descriptor; wIndex names the interface, and asking 0xFFFF bytes returns the whole
    // descriptor.
    const auto whole = requests_.OnSetup(Packet(0x81, 0x06, 0x2200, 1, 0xFFFF));
    ASSERT_EQ(whole.kind, Kind::Reply);
    const auto layout = gadget::MakeGadgetLayout(controller_config_);
    EXPECT_EQ(whole.bytes, layout->interfaces[1].reportDescriptor);
    const auto cut = requests_.OnSetup(Packet(0x81, 0x06, 0x2200, 0, 10));
    ASSERT_EQ(cut.kind, Kind::Reply);
    EXPECT_EQ(cut.bytes.size(), 10u);
    // Interface 2 does not exist in the default layout, and 0x23 is not the report descriptor
    // type, so both stall.
    EXPECT_EQ(requests_.OnSetup(Packet(0x81, 0x06, 0x2200, 2, 64)).kind, Kind::Stall);
    EXPECT_EQ(requests_.OnSetup(Packet(0x81, 0x06, 0x2300, 0, 64)).kind, Kind::Stall);
}

// The command report travels without its id byte 0: the controller gets it back in front.
TEST_F(ControlRequestsTest, CommandReportWithoutItsIdByteOnTheBus) {
    const auto set = SetFeature(0, 0, 8);
    ASSERT_EQ(requests_.OnSetup(set).kind, Kind::TakeData);
    // Eight bytes on the bus for a command report whose declared length is 9 with its id byte
    // included.
    const std::vector<uint8_t> version = {0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    EXPECT_TRUE(requests_.OnData(set, version));
    const auto answer = requests_.OnSetup(GetFeature(0, 0, 8));
    ASSERT_EQ(answer.kind, Kind::Reply);
    EXPECT_EQ(answer.bytes, (std::vector<uint8_t>{0xB0, 0x08, 0x00, 0x15, 0, 0, 0, 0}));
}

TEST_F(ControlRequestsTest, LongReportsRoundTripWithTheirIds) {
    std::vector<uint8_t> report(132);
    // Filling with i * 3 (wrapping at 256) makes any shift or cut of the payload show.
    for (std::size_t i = 0; i < report.size(); ++i) report[i] = uint8_t(i * 3);
    report[0] = 0x05;
    const auto set = SetFeature(0x05, 1, 132);
    ASSERT_EQ(requests_.OnSetup(set).kind, Kind::TakeData);
    EXPECT_TRUE(requests_.OnData(set, report));
    const auto got = requests_.OnSetup(GetFeature(0x05, 1, 132));
    ASSERT_EQ(got.kind, Kind::Reply);
    ASSERT_EQ(got.bytes.size(), 132u);
    EXPECT_EQ(got.bytes[0], 0xB0);
    EXPECT_EQ(got.bytes[1], 0x05);
    // Only the bytes from index 2 on must echo what was set; the first two are pinned above.
    EXPECT_TRUE(std::equal(got.bytes.begin() + 2, got.bytes.end(), report.begin() + 2));
}

// Refused before any data moves: the host's transfer fails instead of passing as taken.
TEST_F(ControlRequestsTest, StallsWhatTheControllerDoesNotHave) {
    // Each case differs from an accepted request in one thing: a length other than the declared
    // 132 or 8, report 0x08 which chip 0x3301 lacks, report 0x05 on interface 0, interface 5,
    // input report type 1 (0x0101), a device-recipient request, or SET_IDLE carrying a data byte.
    const struct {
        const char* what;
        gadget::SetupPacket setup;
    } kCases[] = {
        {"set of another length", SetFeature(0x05, 1, 100)},
        {"get of another length", GetFeature(0x05, 1, 100)},
        {"report the chip lacks", SetFeature(0x08, 1, 2053)},
        {"report of another interface", GetFeature(0x05, 0, 132)},
        {"command report of 9 bytes on the bus", SetFeature(0, 0, 9)},
        {"no such interface", GetFeature(0, 5, 8)},
        {"input report", Packet(0xA1, 0x01, 0x0101, 1, 2)},
        {"device request", Packet(0x80, 0x06, 0x0100, 0, 18)},
        {"set idle with data", Packet(0x21, 0x0A, 0, 0, 1)},
    };
    for (const auto& c : kCases) EXPECT_EQ(requests_.OnSetup(c.setup).kind, Kind::Stall) << c.what;
    // SET_IDLE (0x0A) without data is acknowledged, so the stall above came from its length alone.
    EXPECT_EQ(requests_.OnSetup(Packet(0x21, 0x0A, 0, 1, 0)).kind, Kind::Ack);
}

TEST_F(ControlRequestsTest, FailedGetOfAnAbsentControllerStalls) {
    // With the controller unplugged, the get reaches no controller and stalls instead of replying.
    controller_.Unplug();
    EXPECT_EQ(requests_.OnSetup(GetFeature(0, 0, 8)).kind, Kind::Stall);
}

TEST_F(ControlRequestsTest, StallFaultRefusesTheNthAndEveryLaterSetOfItsReport) {
    // Fault {0x0A, 3}: the third set of report 0x0A stalls and so does each later one; the set of
    // 0x05 in between does not count, so sets 1 and 2 take data, sets 3 and 4 stall, and
    // StalledSets is 2.
    requests_.SetStallFault({0x0A, 3});
    const auto sector = SetFeature(0x0A, 1, 2053);
    EXPECT_EQ(requests_.OnSetup(sector).kind, Kind::TakeData);
    EXPECT_EQ(requests_.OnSetup(SetFeature(0x05, 1, 132)).kind, Kind::TakeData);
    EXPECT_EQ(requests_.OnSetup(sector).kind, Kind::TakeData);
    EXPECT_EQ(requests_.OnSetup(sector).kind, Kind::Stall);
    EXPECT_EQ(requests_.OnSetup(sector).kind, Kind::Stall);
    EXPECT_EQ(requests_.StalledSets(), 2);
}

TEST(ParseEvents, WholeEventsOnlyAndKnownTypesOnly) {
    // Each FunctionFS event is 12 bytes: the 8-byte setup packet, little-endian (value 0x0305,
    // index 1, length 0x0084 = 132 here), then a type byte and 3 padding bytes; type 4 is setup
    // and 2 enable, type 9 is dropped and the 3 trailing bytes make no event.
    std::vector<uint8_t> bytes = {
        0xA1, 0x01, 0x05, 0x03, 0x01, 0x00, 0x84, 0x00, 4, 0, 0, 0,  // setup
        0,    0,    0,    0,    0,    0,    0,    0,    2, 0, 0, 0,  // enable
        0,    0,    0,    0,    0,    0,    0,    0,    9, 0, 0, 0,  // unknown type
        0xA1, 0x01, 0x05};                                           // cut short
    const auto events = gadget::ParseEvents(bytes);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, gadget::EventType::Setup);
    EXPECT_EQ(events[0].setup.requestType, 0xA1);
    EXPECT_EQ(events[0].setup.value, 0x0305);
    EXPECT_EQ(events[0].setup.index, 1);
    EXPECT_EQ(events[0].setup.length, 132);
    EXPECT_EQ(events[1].type, gadget::EventType::Enable);
}

}  // namespace
