/*
 * Checks the controller's long feature reports on the large-report interface. Macro slots are
 * chosen by a command on the command interface, with 0x01 for writing and 0x00 for reading, and
 * then moved as block reports whose answer carries 0xB0, the report id, the slot, a negated-sum
 * checksum and 2048 data bytes. Report ids that were never set answer a fixed pattern until a set
 * stores bytes for them. Which lengths a get or set accepts depends on the report id and the
 * configured chip id.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "rig.h"

namespace emulator {
namespace {

using testing::BlockReport;
using testing::Bytes;
using testing::Rig;

Bytes MacroImage(uint8_t seed) {
    Bytes image(2048);
    std::iota(image.begin(), image.end(), seed);
    return image;
}

TEST(Macros, WrittenSlotReadsBackWithItsHeader) {
    Rig rig;
    const Bytes image = MacroImage(3);
    // Selects slot 7 for writing; the block report that follows stores the image into that slot.
    ASSERT_TRUE(rig.Send({0xC4, 0x0B, 0x07, 0x01, 0, 0, 0, 0}));
    ASSERT_TRUE(rig.SetLarge(BlockReport(kReportMacro, 7, image)));
    EXPECT_EQ(rig.controller->Macro(7), image);

    ASSERT_TRUE(rig.Send({0xC4, 0x0B, 0x07, 0x00, 0, 0, 0, 0}));
    // Read-back layout: bytes 0 and 1 are 0xB0 0x04, byte 2 the slot, byte 3 the checksum, bytes 4
    // to 2051 the data, and byte 2052 is 0.
    const auto report = rig.GetLarge(kReportMacro, kBlockReportLength);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)[0], 0xB0);
    EXPECT_EQ((*report)[1], 0x04);
    EXPECT_EQ((*report)[2], 7);
    EXPECT_EQ((*report)[3], NegatedSum(image));
    EXPECT_EQ(Bytes(report->begin() + 4, report->begin() + 2052), image);
    EXPECT_EQ((*report)[2052], 0);
}

TEST(Macros, UnwrittenSlotReadsErased) {
    Rig rig;
    // Slot 0xFF, never written, reads back as 2048 bytes of 0xFF.
    ASSERT_TRUE(rig.Send({0xC4, 0x0B, 0xFF, 0x00, 0, 0, 0, 0}));
    const auto report = *rig.GetLarge(kReportMacro, kBlockReportLength);
    EXPECT_EQ(report[2], 0xFF);
    EXPECT_EQ(Bytes(report.begin() + 4, report.begin() + 2052), Bytes(2048, 0xFF));
}

// One refused write: a label for the trace, the selecting command, the slot named in the block
// report, and a mask XORed into its checksum byte.
struct MacroWriteCase {
    const char* what;
    Bytes select;  // the slot command before the report, or nothing
    uint8_t slot;
    uint8_t checksumFlip;
};

// Each case is refused and leaves the slot erased, yet the controller still records the report as
// the last one set for that id.
TEST(Macros, WriteNeedsTheSlotSelectedForWritingAndTheChecksum) {
    const std::vector<MacroWriteCase> refused = {
        {"no slot selected", {}, 0, 0},
        {"slot selected for reading", {0xC4, 0x0B, 0x02, 0x00}, 2, 0},
        {"another slot selected", {0xC4, 0x0B, 0x03, 0x01}, 2, 0},
        {"wrong checksum", {0xC4, 0x0B, 0x02, 0x01}, 2, 0x80},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (!c.select.empty()) {
            ASSERT_TRUE(rig.Send(c.select));
        }
        Bytes report = BlockReport(kReportMacro, c.slot, MacroImage(9));
        report[3] ^= c.checksumFlip;
        EXPECT_FALSE(rig.SetLarge(report));
        EXPECT_EQ(rig.controller->Macro(c.slot), Bytes(2048, 0xFF));
        EXPECT_EQ(rig.controller->LastLargeReport(kReportMacro), report);  // still logged as set
    }
}

// Never-set id 0x05 answers 0xB0 0x05 and then byte i holds i ^ 0x05, e.g. byte 2 is 0x07. After a
// set the controller returns bytes 2 to 131 as sent, under its own 0xB0 0x05 header, and logs the
// report unchanged.
TEST(LongReports, NeverSetReportsAnswerTheirPatternThenWhatWasSet) {
    Rig rig;
    auto first = rig.GetLarge(0x05, 132);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0], 0xB0);
    EXPECT_EQ((*first)[1], 0x05);
    for (std::size_t i = 2; i < first->size(); ++i) EXPECT_EQ((*first)[i], uint8_t(i ^ 0x05));

    Bytes sent(132, 0);
    sent[0] = 0x05;
    sent[2] = 0x01;
    sent[4] = 0xAB;
    sent[131] = 0xCD;
    ASSERT_TRUE(rig.SetLarge(sent));
    const Bytes back = *rig.GetLarge(0x05, 132);
    EXPECT_EQ(back[0], 0xB0);
    EXPECT_EQ(back[1], 0x05);
    EXPECT_EQ(Bytes(back.begin() + 2, back.end()), Bytes(sent.begin() + 2, sent.end()));
    EXPECT_EQ(rig.controller->LastLargeReport(0x05), sent);
}

// One row: the chip id configured, the report id, the buffer length, whether it is a set or a get,
// and whether the controller must accept it.
struct LengthCase {
    uint16_t chipId;
    uint8_t reportId;
    std::size_t length;
    bool set;
    bool accepted;
};

// The accepted length depends on chip and direction: for 0x2801, id 0x05 gets take 81 bytes while
// sets need 132 and refuse 81; for 0x3301, id 0x07 takes 19 and refuses 20.
TEST(LongReports, OnlyTheDeclaredLengthsPass) {
    const std::vector<LengthCase> cases = {
        {0x3301, 0x07, 19, false, true},  {0x3301, 0x07, 20, false, false},
        {0x3301, 0x07, 19, true, true},   {0x3301, 0x08, 43, false, false},
        {0x3301, 0x09, 43, false, true},  {0x3301, 0x0B, 349, false, false},
        {0x3301, 0x03, 9, false, false},  {0x2801, 0x05, 81, false, true},
        {0x2801, 0x05, 132, true, true},  {0x2801, 0x05, 81, true, false},
        {0x2901, 0x0B, 349, false, true}, {0x2301, 0x07, 55, false, true},
        {0x2301, 0x07, 19, true, true},   {0x3301, 0x0A, 2053, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId << " id " << int(c.reportId)
                                          << " length " << std::dec << c.length);
        Config config;
        config.chipId = c.chipId;
        Rig rig(config);
        if (c.set) {
            Bytes report(c.length, 0);
            report[0] = c.reportId;
            EXPECT_EQ(rig.SetLarge(report), c.accepted);
        } else {
            EXPECT_EQ(rig.GetLarge(c.reportId, c.length).has_value(), c.accepted);
        }
    }
}

// A 9-byte report with id 0, the command format, is refused on the large-report interface for both
// set and get.
TEST(LongReports, CommandReportsDoNotReachTheLargeInterface) {
    Rig rig;
    auto device = rig.Open(InterfaceRole::LargeReport);
    Bytes command = {0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    EXPECT_FALSE(device->SetFeature(command.data(), command.size()));
    EXPECT_FALSE(device->GetFeature(command.data(), command.size()));
}

}  // namespace
}  // namespace emulator
