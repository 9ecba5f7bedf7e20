/*
 * Drives a virtual controller through a test rig, sending short command reports and reading
 * nine-byte answers, and checks what each command answers in the application. It also checks how
 * EEPROM and sensor writes reach the controller's memories, how the EEPROM size follows the chip
 * id, what DefaultEeprom lays out, and how silent and busy polls delay an EEPROM answer. Exchange
 * sends a command and reads its answer in one step. Send and Receive split those steps so the
 * tests can count the polls in between. Later tests read back the console state, unsteady EEPROM
 * cells and the notes in the transfer log.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace emulator {
namespace {

using testing::Bytes;
using testing::Rig;

// One row of the answer table: a label shown through SCOPED_TRACE on failure, the command to send
// and the whole answer expected back.
struct ExchangeCase {
    const char* what;
    Bytes command;  // bytes 1 to 8
    Bytes answer;   // bytes 0 to 8, as the host reads them into a buffer pre-filled 00 FF..FF
};

// The answers a default controller (chip 0x3301, firmware 0x15) gives in its application.
TEST(Commands, AnswersPerCommandInTheApplication) {
    // The host's pre-filled buffer coming back as it was means the device wrote no answer. Unknown
    // version kinds, unknown sensor operations, unknown codes and the 0xFE marker all expect this.
    const Bytes unchanged = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // EEPROM rows share one layout: status in byte 1 (0xB0 done, 0xB3 refused), 0xC0 for a read or
    // 0xC1 for a write in byte 2, the address low then high in bytes 3 and 4, and the value in
    // byte 5. For example, the read at 00 20 is address 0x2000 = 8192, the first byte past an
    // 8192-byte EEPROM, so it answers 0xB3 with no value.
    const std::vector<ExchangeCase> cases = {
        {"firmware version",
         {0xC4, 0x08, 0x00, 0x77, 0x77, 0x77, 0x77, 0x77},
         {0x00, 0xB0, 0x08, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
        {"sensor SRAM version",
         {0xC4, 0x08, 0x01},
         {0x00, 0xB0, 0x5A, 0xA5, 0x07, 0x00, 0x00, 0x00, 0x00}},
        {"unknown version kind", {0xC4, 0x08, 0x02}, unchanged},
        {"observation point",
         {0xC4, 0x0D, 0x00, 0x00, 0x00},
         {0x00, 0xF1, 0x1A, 0x00, 0xFF, 0x03, 0x00, 0x00, 0x00}},
        {"boot-mode query in the application",
         {0xC4, 0x0F, 0xFF, 0, 0, 0, 0, 0},
         {0x00, 0xB0, 0x0F, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"EEPROM read of the first signature byte",
         {0xDF, 0xEE, 0x00, 0x00},
         {0x00, 0xB0, 0xC0, 0xEE, 0x00, 0x6D, 0x00, 0x00, 0x00}},
        {"EEPROM read of the second signature byte",
         {0xDF, 0xEF, 0x00, 0x00},
         {0x00, 0xB0, 0xC0, 0xEF, 0x00, 0x29, 0x00, 0x00, 0x00}},
        {"EEPROM read with the direct mark echoes the mark",
         {0xDF, 0xEE, 0x80, 0x00},
         {0x00, 0xB0, 0xC0, 0xEE, 0x80, 0x6D, 0x00, 0x00, 0x00}},
        {"EEPROM read beyond 8192 bytes is refused",
         {0xDF, 0x00, 0x20, 0x00},
         {0x00, 0xB3, 0xC0, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00}},
        {"EEPROM write",
         {0xDE, 0x00, 0x01, 0x42},
         {0x00, 0xB0, 0xC1, 0x00, 0x01, 0x42, 0x00, 0x00, 0x00}},
        {"sensor register read",
         {0xC5, 0x01, 0x10},
         {0x00, 0xB0, 0xC2, 0x10, 0x4A, 0x00, 0x00, 0x00, 0x00}},
        {"sensor register write answers the new value",
         {0xC5, 0x00, 0x11, 0x07},
         {0x00, 0xB0, 0xC2, 0x11, 0x07, 0x00, 0x00, 0x00, 0x00}},
        {"unknown sensor operation", {0xC5, 0x02, 0x11}, unchanged},
        {"all LEDs off is echoed",
         {0xC4, 0x03, 0x03, 0x00, 0x00},
         {0x00, 0xB0, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"profile switch is echoed",
         {0xC4, 0x07, 0x02, 0x00, 0x00},
         {0x00, 0xB0, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"unknown command code", {0x99, 0x01, 0x02}, unchanged},
        {"the console's reset marker is no command", {0xFE}, unchanged},
    };
    // Each case gets a fresh Rig, so the write rows cannot change what later read rows see.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // The result of Exchange is compared whole, so every one of the nine bytes counts,
        // including trailing zeros.
        EXPECT_EQ(rig.Exchange(c.command), c.answer);
    }
}

TEST(Commands, WritesReachTheMemories) {
    Rig rig;
    // The address goes low byte first: 0x34 then 0x12 make 0x1234.
    ASSERT_TRUE(rig.Exchange({0xDE, 0x34, 0x12, 0x5A}));
    EXPECT_EQ(rig.controller->Eeprom()[0x1234], 0x5A);
    // A read answer carries the stored byte in position 5.
    EXPECT_EQ((*rig.Exchange({0xDF, 0x34, 0x12, 0x00}))[5], 0x5A);

    // The direct mark writes the same byte.
    ASSERT_TRUE(rig.Exchange({0xDE, 0x19, 0x80, 0x33}));
    // The 0x80 mark in the high byte does not shift the address: the byte lands at 0x19, not at
    // 0x8019.
    EXPECT_EQ(rig.controller->Eeprom()[0x19], 0x33);

    // Operation 0x00 writes register 0xFF with 0x99. Operation 0x01 below reads it back, with the
    // value in answer byte 4.
    ASSERT_TRUE(rig.Exchange({0xC5, 0x00, 0xFF, 0x99}));
    EXPECT_EQ(rig.controller->SensorRegister(0xFF), 0x99);
    EXPECT_EQ((*rig.Exchange({0xC5, 0x01, 0xFF}))[4], 0x99);
}

// Chip 0x2301 has a 4032-byte EEPROM, so 4030 (0x0FBE) and 4031 (0x0FBF) are its last two cells
// and can still be read. A write to 5000 (0x1388) is refused, and the refusal shows in status byte
// 1.
TEST(Commands, EepromOutsideASmallChipIsRefused) {
    Config config;
    config.chipId = 0x2301;
    Rig rig(config);
    EXPECT_EQ(rig.controller->Eeprom().size(), 4032u);
    // These two values match the last two bytes of the small default image checked at the end of
    // the next test.
    EXPECT_EQ((*rig.Exchange({0xDF, 0xBE, 0x0F}))[5], 0x46);                  // 4030
    EXPECT_EQ((*rig.Exchange({0xDF, 0xBF, 0x0F}))[5], 0x23);                  // 4031
    EXPECT_EQ((*rig.Exchange({0xDE, 0x88, 0x13, 0x01}))[1], kStatusRefused);  // 5000
}

// Checks where DefaultEeprom places its fields and how the chip id changes their order.
TEST(Commands, DefaultEepromCarriesTheUsbIdentity) {
    const auto eeprom = DefaultEeprom(Config{});
    const Bytes ids(eeprom.begin() + 26, eeprom.begin() + 30);
    EXPECT_EQ(ids, (Bytes{0x2B, 0x1A, 0x31, 0x03}));  // from chip 0x2600 on: vendor id first
    // A counted string: the leading 6 is the number of characters that follow, filling bytes 31 to
    // 36.
    const Bytes maker(eeprom.begin() + 30, eeprom.begin() + 37);
    EXPECT_EQ(maker, (Bytes{6, 'O', 's', 't', 'r', 'e', 'l'}));
    // The string starting at byte 80 runs to byte 98, which is 19 bytes and matches byte 79. Byte
    // 99 right after it is still 0xFF.
    EXPECT_EQ(eeprom[78], 20);
    EXPECT_EQ(eeprom[79], 19);
    EXPECT_EQ(eeprom[80], 'O');
    EXPECT_EQ(eeprom[98], 'e');
    EXPECT_EQ(eeprom[99], 0xFF);

    // An older chip with no manufacturer set: the two id pairs swap places, and byte 30, which
    // held the count 6 above, is 0.
    Config old;
    old.chipId = 0x2301;
    old.manufacturer.reset();
    const auto small = DefaultEeprom(old);
    EXPECT_EQ(Bytes(small.begin() + 26, small.begin() + 31), (Bytes{0x31, 0x03, 0x2B, 0x1A, 0}));
    EXPECT_EQ(small[4030], 0x46);
    EXPECT_EQ(small[4031], 0x23);
}

// Two silent polls, then three busy polls for a write, then the done answer: 2 + 3 + 1 = 6 polls.
TEST(Commands, EepromAnswerComesAfterSilentAndBusyPolls) {
    Config config;
    config.eepromSilentPolls = 2;
    config.eepromWriteBusyPolls = 3;
    Rig rig(config);
    ASSERT_TRUE(rig.Send({0xDE, 0x10, 0x00, 0x5A}));
    std::vector<uint8_t> statuses;
    // Each Receive is one poll. Only the status byte is collected here.
    for (int poll = 0; poll < 6; ++poll) statuses.push_back((*rig.Receive())[1]);
    EXPECT_EQ(statuses, (Bytes{0xFF, 0xFF, 0xB1, 0xB1, 0xB1, 0xB0}));
    // A busy answer already echoes the command and the address.
    ASSERT_TRUE(rig.Send({0xDE, 0x10, 0x00, 0x5A}));
    rig.Receive();
    rig.Receive();
    // The third poll after this send is the first busy one. It already echoes 0xC1 and address
    // 0x0010, but byte 5 is still 0, where a finished write echoes the value.
    EXPECT_EQ(rig.Receive(), (Bytes{0x00, 0xB1, 0xC1, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // A read with no busy polls configured answers after the silent ones.
    ASSERT_TRUE(rig.Send({0xDF, 0x10, 0x00, 0x00}));
    EXPECT_EQ((*rig.Receive())[1], 0xFF);
    EXPECT_EQ((*rig.Receive())[1], 0xFF);
    // The read returns the 0x5A written to 0x0010 at the start of this test.
    EXPECT_EQ(rig.Receive(), (Bytes{0x00, 0xB0, 0xC0, 0x10, 0x00, 0x5A, 0x00, 0x00, 0x00}));
}

// Console commands change state that only Console() shows, so they are sent without reading any
// answers.
TEST(Commands, ConsoleCommandsLeaveTheirState) {
    Rig rig;
    const std::vector<Bytes> commands = {
        {0xC4, 0x07, 0x02},
        {0xC4, 0x03, 0x01, 0x04},
        {0xC4, 0x03, 0x03, 0x02},
        {0xC4, 0x06, 0x01},
        {0xC4, 0x0A, 0xA0},
        {0xC4, 0x0A, 0x06},
        {0xC4, 0x0B, 0x05, 0x01},
        {0xC4, 0x0C, 0x02, 0x00},
        {0xC4, 0x00},
        {0xC4, 0x02},
    };
    for (const auto& command : commands) ASSERT_TRUE(rig.Send(command));
    ConsoleState console = rig.controller->Console();
    EXPECT_EQ(console.profile, 2);
    EXPECT_EQ(console.singleLeds.at(4), 1);
    EXPECT_EQ(console.allLeds, 2);
    EXPECT_TRUE(console.buttonTest);
    // Every 0x0A command is kept in order, so the two resets give 0xA0 then 0x06.
    EXPECT_EQ(console.resets, (Bytes{0xA0, 0x06}));
    EXPECT_EQ(console.scriptSlot, 5);
    EXPECT_TRUE(console.scriptForWriting);
    EXPECT_EQ(console.configSlot, 2);
    EXPECT_FALSE(console.configForWriting);
    EXPECT_EQ(console.eepromApplies, 1);
    EXPECT_EQ(console.scriptStops, 1);

    // 0x06 with 0x00 turns the button test off again, so the flag follows the last command.
    ASSERT_TRUE(rig.Send({0xC4, 0x06, 0x00}));
    EXPECT_FALSE(rig.controller->Console().buttonTest);
}

// The command interface takes only nine-byte feature reports whose report id (byte 0) is 0. A
// four-byte set, a set with id 1 and a ten-byte get all fail.
TEST(Commands, OnlyNineByteReportsWithIdZeroReachTheCommandInterface) {
    Rig rig;
    auto device = rig.Open(InterfaceRole::Command);
    ASSERT_TRUE(device);
    Bytes shortReport = {0x00, 0xC4, 0x08, 0x00};
    EXPECT_FALSE(device->SetFeature(shortReport.data(), shortReport.size()));
    Bytes withId = {0x01, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    EXPECT_FALSE(device->SetFeature(withId.data(), withId.size()));
    Bytes longAnswer(10, 0);
    EXPECT_FALSE(device->GetFeature(longAnswer.data(), longAnswer.size()));

    // Ordinary collections take no feature report at all.
    auto keyboard = rig.bus.Open(rig.controller->Paths()[1], platform::OpenMode::Write);
    Bytes command = {0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    // The second path opened for writing refuses both set and get.
    EXPECT_FALSE(keyboard->SetFeature(command.data(), command.size()));
    EXPECT_FALSE(keyboard->GetFeature(command.data(), command.size()));
}

// Unlike the FF pattern of an untouched buffer, a poll before any command reads nine zero bytes.
TEST(Commands, AnswerBeforeAnyCommandIsAllZero) {
    Rig rig;
    EXPECT_EQ(rig.Receive(), Bytes(9, 0));
}

}  // namespace
}  // namespace emulator

namespace emulator {
namespace {

using testing::Bytes;
using testing::Rig;

// An unsteady cell answers its readings in turn and wraps around: 0x12, 0x13, 0x12 over three
// reads.
TEST(EepromCells, AnUnsteadyCellAnswersItsReadingsInTurnUntilWritten) {
    Rig rig;
    rig.controller->SetUnsteadyEepromByte(0x0EE, {0x12, 0x13});
    std::vector<uint8_t> reads;
    for (int i = 0; i < 3; ++i) reads.push_back((*rig.Exchange({0xDF, 0xEE, 0x00}))[5]);
    EXPECT_EQ(reads, (Bytes{0x12, 0x13, 0x12}));
    // The cell in memory is untouched; a write settles it.
    EXPECT_EQ(rig.controller->Eeprom()[0xEE], 0x6D);
    ASSERT_TRUE(rig.Exchange({0xDE, 0xEE, 0x00, 0x44}));
    EXPECT_EQ((*rig.Exchange({0xDF, 0xEE, 0x00}))[5], 0x44);
    // A second read also gives 0x44, so the write ended the cycling and did not just add one more
    // reading.
    EXPECT_EQ((*rig.Exchange({0xDF, 0xEE, 0x00}))[5], 0x44);
}

// The results show the order of the arguments: a read gets 1 silent poll (FF), then 2 busy polls
// (B1), then B0. A write gets the 1 silent poll and no busy ones.
TEST(EepromCells, PollsCanChangeWhileTheControllerRuns) {
    Rig rig;
    rig.controller->SetEepromPolls(1, 2, 0);
    ASSERT_TRUE(rig.Send({0xDF, 0x10, 0x00}));
    std::vector<uint8_t> statuses;
    for (int poll = 0; poll < 4; ++poll) statuses.push_back((*rig.Receive())[1]);
    EXPECT_EQ(statuses, (Bytes{0xFF, 0xB1, 0xB1, 0xB0}));
    // A write has its own busy count.
    ASSERT_TRUE(rig.Send({0xDE, 0x10, 0x00, 0x01}));
    statuses.clear();
    for (int poll = 0; poll < 2; ++poll) statuses.push_back((*rig.Receive())[1]);
    EXPECT_EQ(statuses, (Bytes{0xFF, 0xB0}));
}

// Each transfer logs one note. The read's set logs the unsteady cell, and its three polls log the
// silent one, the busy one and an empty note for the plain answer. The refused write and the
// accepted write log their own notes before the next poll.
TEST(EepromCells, TheLogNamesWhatTheDeviceDidWithEachEepromTransfer) {
    Config config;
    config.chipId = 0x2301;  // 4032 bytes
    config.eepromSilentPolls = 1;
    config.eepromReadBusyPolls = 1;
    Rig rig(config);
    rig.controller->SetUnsteadyEepromByte(7, {1, 2});
    ASSERT_TRUE(rig.Send({0xDF, 0x07, 0x00}));
    for (int poll = 0; poll < 3; ++poll) rig.Receive();
    ASSERT_TRUE(rig.Send({0xDE, 0x88, 0x13, 0x01}));  // 5000: beyond the chip's EEPROM
    ASSERT_TRUE(rig.Send({0xDE, 0x08, 0x00, 0x01}));
    rig.Receive();  // the silent poll
    // All five faults are queued before the one Receive, so they land on the same answer and are
    // noted in the order they are applied, joined with "; ".
    rig.controller->WrongEcho();
    rig.controller->WrongAddressEcho();
    rig.controller->WrongAddressHighEcho();
    rig.controller->AnswerStatus(0xB2, 1);
    rig.controller->BusyFor(1);
    const auto answer = rig.Receive();
    // Every fault applies to the one answer: echo, address low and high, then the status.
    EXPECT_EQ(answer, (Bytes{0x00, 0xB1, 0xC0, 0x09, 0x01, 0x01, 0x00, 0x00, 0x00}));

    std::vector<std::string> notes;
    for (const auto& record : rig.controller->Log().All()) notes.push_back(record.note);
    const std::vector<std::string> expected = {
        "eeprom read: unsteady cell",
        "not filled yet",
        "busy",
        "",
        "eeprom write refused: beyond the eeprom",
        "eeprom write",
        "not filled yet",
        "fault: byte 2 corrupted; fault: byte 3 corrupted; fault: byte 4 corrupted; fault: "
        "status; fault: busy",
    };
    // The fourth note is empty: a plain answer with no fault or delay logs no note.
    EXPECT_EQ(notes, expected);
}

}  // namespace
}  // namespace emulator
