// The signature check and the device selection of the EEPROM runs, and the byte commands against
// the virtual controller: its busy and silent polls, refusals, corrupt answers and unsteady cells.
#include <gtest/gtest.h>

#include "eeprom_fixture.h"

namespace eeprom_test {
namespace {

using Millis = platform::Millis;
using Commands = std::vector<std::pair<uint8_t, int>>;

// ---- Signature per chip model ----

struct SignatureCase {
    // The model given to both the virtual controller and the protocol object through Plug, which
    // picks where the signature lives and what it should read.
    uint16_t chipId;
    // Bytes put into the EEPROM first (the controller's own defaults otherwise).
    std::vector<std::pair<uint16_t, uint8_t>> bytes;
    // Whether CheckSignature is expected to return 1 and leave the signature confirmed; false
    // expects 0 and no confirmation.
    bool matches;
    std::vector<int> readAddresses;  // every read command, in order
};

// GoogleTest finds this overload by argument lookup and prints only the chip id in hex, so a
// failing case is named by its model instead of a byte dump of the whole struct.
void PrintTo(const SignatureCase& c, std::ostream* os) {
    *os << "chip 0x" << std::hex << c.chipId;
}

// Gives each case a fresh protocol fixture: a new clock, bus and controller, so no confirmation or
// log carries over from one chip to the next.
class SignaturePerChip : public EepromFixture,
                         public ::testing::WithParamInterface<SignatureCase> {};

// Each signature byte goes through the checked read, which sends a read twice and compares the two
// answers, so two addresses give four read commands in the order first, first, second, second.
TEST_P(SignaturePerChip, ReadsEachByteTwiceFirstBeforeSecond) {
    const SignatureCase& c = GetParam();
    emulator::Config config;
    config.chipId = c.chipId;
    Plug(config);
    // Written after Plug, which clears the logs, and before the check, so the check reads these
    // values and these writes leave no read commands in the log.
    for (const auto& [address, value] : c.bytes) controller->SetEepromByte(address, value);

    EXPECT_EQ(tovik->CheckSignature(), c.matches ? 1 : 0);
    EXPECT_EQ(tovik->EepromSignatureConfirmed(), c.matches);
    Commands expected;
    for (int address : c.readAddresses) expected.emplace_back(kRead, address);
    EXPECT_EQ(EepromCommands(), expected);
    // Each read is answered at the first poll: only the pacing after each send.
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({10}), static_cast<int>(c.readAddresses.size())));
}

// A chip without a signature fails even with the bytes another model would accept.
const std::vector<std::pair<uint16_t, uint8_t>> kEveryMark = {
    {4030, 0x46}, {4031, 0x22}, {238, 0x6D}, {239, 0x29}};

// Signed models read 238/239 or 4030/4031. The models with no signature (0x2402, 0x3300, 0x0100)
// return 0 after two reads of 4030, even with every known mark written. A wrong first byte ends
// the check after its two reads, while a wrong second byte still costs all four.
INSTANTIATE_TEST_SUITE_P(
    Chips, SignaturePerChip,
    ::testing::Values(SignatureCase{0x3301, {}, true, {238, 238, 239, 239}},
                      SignatureCase{0x2901, {}, true, {238, 238, 239, 239}},
                      SignatureCase{0x2201, {}, true, {4030, 4030, 4031, 4031}},
                      SignatureCase{0x2301, {}, true, {4030, 4030, 4031, 4031}},
                      SignatureCase{0x2403, {}, true, {4030, 4030, 4031, 4031}},
                      SignatureCase{0x2801, {}, true, {4030, 4030, 4031, 4031}},
                      // 0x2403 carries the family 0x22 mark, not 0x24.
                      SignatureCase{0x2403, {{4031, 0x24}}, false, {4030, 4030, 4031, 4031}},
                      SignatureCase{0x2402, kEveryMark, false, {4030, 4030}},
                      SignatureCase{0x3300, kEveryMark, false, {4030, 4030}},
                      SignatureCase{0x0100, kEveryMark, false, {4030, 4030}},
                      // A wrong first byte stops before the second is read.
                      SignatureCase{0x3301, {{238, 0x6C}}, false, {238, 238}},
                      SignatureCase{0x3301, {{239, 0x28}}, false, {238, 238, 239, 239}}));

using EepromSelection = EepromFixture;

// The cell cycles 6C, 6D, 6D, 6C, 6D, 6D. The pairs read are (6C 6D), then (6D 6C), then (6D 6D),
// so 238 is read six times before two reads agree. Byte 239 is steady and takes its usual two.
TEST_F(EepromSelection, AnUnsteadySignatureByteIsReadUntilTwoReadsAgree) {
    Plug();
    // Pairs: (6C 6D) and (6D 6C) disagree, (6D 6D) agree.
    controller->SetUnsteadyEepromByte(238, {0x6C, 0x6D, 0x6D});
    EXPECT_EQ(tovik->CheckSignature(), 1);
    Commands expected(6, {kRead, 238});
    expected.insert(expected.end(), 2, {kRead, 239});
    EXPECT_EQ(EepromCommands(), expected);
}

// An alternating cell gives 12 then 13 in every pair. Ten tries of two reads make the twenty
// commands expected, and the checked read then returns 0.
TEST_F(EepromSelection, ACellThatNeverReadsTheSameTwiceFailsTheCheckedReadAfterTenTries) {
    Plug();
    controller->SetUnsteadyEepromByte(0x10, {0x12, 0x13});
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByteChecked(0x10, value), 0);
    EXPECT_EQ(EepromCommands(), Commands(20, {kRead, 0x10}));
}

// The path is cleared first, so the single write-mode open seen at the head of the log can only
// come from the selection itself.
TEST_F(EepromSelection, SelectionOpensThePathOnceAndChecksTheSignature) {
    Plug();
    tovik->ClearDevicePath();
    bus->ClearOpens();
    EXPECT_EQ(tovik->SelectEepromDevice(CommandPath()), 1);
    EXPECT_EQ(tovik->DevicePathText(), CommandPath());
    EXPECT_TRUE(tovik->EepromSignatureConfirmed());
    const auto opens = bus->Opens();
    ASSERT_FALSE(opens.empty());
    // Opening the path for writing comes before any EEPROM command. The signature reads add their
    // own opens after it.
    EXPECT_EQ(opens[0], std::make_pair(CommandPath(), platform::OpenMode::Write));
    // The check's four reads: one open for the send and one for the poll each.
    EXPECT_EQ(opens.size(), 1u + 4u * 2u);
    EXPECT_EQ(EepromCommands().size(), 4u);

    // The zero-terminated form gives the same.
    EXPECT_EQ(tovik->SelectEepromDevice(CommandPath().c_str()), 1);
}

// Model 0x3300 has no signature, so selection returns 0. The path is still stored, and no error
// code is set: a failed signature is not an open or path error.
TEST_F(EepromSelection, AFailedSignatureKeepsThePathButIsNotConfirmed) {
    emulator::Config config;
    config.chipId = 0x3300;
    Plug(config);
    EXPECT_EQ(tovik->SelectEepromDevice(CommandPath()), 0);
    EXPECT_EQ(tovik->DevicePathText(), CommandPath());
    EXPECT_FALSE(tovik->EepromSignatureConfirmed());
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorNone);
}

// One path that must be refused: a label for the trace, the error code expected after the attempt,
// and whether the bus should see one open try.
struct RefusedPathCase {
    const char* what;
    std::u16string path;
    int lastError;
    bool opened;  // an open was tried
};

// Before each case a good path is selected and confirmed, so the test shows the refusal clears a
// path that was set. 256 units or more are refused before any open; 255 units passes the length
// rule and fails only at the open.
TEST_F(EepromSelection, PathsThatCannotBeUsedClearTheDevicePath) {
    Plug();
    const std::vector<RefusedPathCase> cases = {
        {"empty", u"", protocol::kErrorNoPathGiven, false},
        {"256 units: refused, never cut", std::u16string(256, u'a'), protocol::kErrorNoPathGiven,
         false},
        {"509 units", std::u16string(509, u'a'), protocol::kErrorNoPathGiven, false},
        {"255 units, no such device", std::u16string(255, u'a'), protocol::kErrorOpenFailed, true},
        {"no such device", u"\\\\?\\hid#vid_0000&pid_0000#nothing", protocol::kErrorOpenFailed,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Also confirms the signature again, so the later check of EepromSignatureConfirmed tests
        // that the refusal cleared it.
        ASSERT_EQ(tovik->SelectEepromDevice(CommandPath()), 1);
        bus->ClearOpens();
        controller->Log().Clear();
        EXPECT_EQ(tovik->SelectEepromDevice(c.path), 0);
        EXPECT_EQ(TovikFields::LastError(*tovik), c.lastError);
        EXPECT_TRUE(tovik->DevicePathText().empty());
        EXPECT_FALSE(tovik->EepromSignatureConfirmed());
        EXPECT_EQ(bus->Opens().size(), c.opened ? 1u : 0u);
        // No send and no poll reaches the controller, so a refused path never starts a signature
        // check.
        EXPECT_EQ(controller->Log().All().size(), 0u);
    }
}

// The pointer overloads must find the terminator within 256 units. A null pointer, or text whose
// first 256 units hold no terminator, is refused with the empty-path error and no open.
TEST_F(EepromSelection, AMissingOrUnterminatedLongPathIsRefusedLikeAnEmptyOne) {
    Plug();
    ASSERT_EQ(tovik->SelectEepromDevice(CommandPath()), 1);
    // The cast picks the char16_t pointer overload, since a bare nullptr would be ambiguous
    // between the overloads.
    EXPECT_EQ(tovik->SelectEepromDevice(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorNoPathGiven);
    EXPECT_TRUE(tovik->DevicePathText().empty());

    // A terminated text of 300 units, the first 256 without a terminator.
    const std::u16string longPath(300, u'b');
    bus->ClearOpens();
    EXPECT_EQ(tovik->SelectEepromDevice(longPath.c_str()), 0);
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorNoPathGiven);
    EXPECT_TRUE(bus->Opens().empty());
}

// The confirmation holds only for the model and path it was made on. Changing either clears it,
// and so does a Reset, even when the same model and path are set again afterwards.
TEST_F(EepromSelection, TheConfirmationLapsesWithTheDeviceOrChipModelItWasMadeOn) {
    Plug();
    ASSERT_EQ(tovik->SelectEepromDevice(CommandPath()), 1);
    ASSERT_TRUE(tovik->EepromSignatureConfirmed());
    tovik->SetChipModel(0x2901);  // the same signature, another model
    EXPECT_FALSE(tovik->EepromSignatureConfirmed());

    tovik->SetChipModel(0x3301);
    // Confirmed again on the old model before the path is changed, so the next lapse comes from
    // the path alone.
    ASSERT_EQ(tovik->CheckSignature(), 1);
    ASSERT_TRUE(tovik->SetDevicePath(u"\\\\?\\another"));
    EXPECT_FALSE(tovik->EepromSignatureConfirmed());

    ASSERT_EQ(tovik->SelectEepromDevice(CommandPath()), 1);
    // Reset followed by the same model and path still leaves the flag clear, so the confirmation
    // is not rebuilt from equal settings.
    tovik->Reset();
    tovik->SetChipModel(0x3301);
    ASSERT_TRUE(tovik->SetDevicePath(CommandPath()));
    EXPECT_FALSE(tovik->EepromSignatureConfirmed());
}

// ---- Byte commands against the virtual controller ----

using AgainstController = EepromFixture;

// A write to 0x8010 lands at cell 0x10 and leaves 0x100 as written before, so the 0x8000 bit of
// the address does not pick another byte.
TEST_F(AgainstController, WrittenBytesAreReadBackAndTheMarkAddressesTheSameByte) {
    Plug();
    EXPECT_EQ(tovik->WriteCachedByte(0x100, 0xA5), 1);
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(0x100, value), 1);
    EXPECT_EQ(value, 0xA5);
    EXPECT_EQ(tovik->WriteEepromByte(0x8010, 0x3C), 1);
    EXPECT_EQ(controller->Eeprom()[0x10], 0x3C);
    EXPECT_EQ(controller->Eeprom()[0x100], 0xA5);
}

// The logged notes show polls that were not filled yet and a busy poll before the sixth poll
// brings the answer. Every poll is paced by 10 ms. In that answer, B0 is done, C0 the read echo,
// EE 00 is address 238 low then high, and 6D the value.
TEST_F(AgainstController, SilentThenBusyPollsAreWaitedFor) {
    Plug();
    controller->SetEepromPolls(2, 3, 1);
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(238, value), 1);
    EXPECT_EQ(value, 0x6D);
    EXPECT_EQ(clock->Sleeps(), Ms({10, 10, 10, 10, 10, 10}));
    const auto gets = controller->Log().Of(emulator::TransferKind::CommandGet);
    ASSERT_EQ(gets.size(), 6u);
    EXPECT_EQ(gets[0].note, "not filled yet");
    EXPECT_EQ(gets[4].note, "busy");
    EXPECT_EQ(gets[5].bytes, Bytes({0x00, 0xB0, 0xC0, 0xEE, 0x00, 0x6D, 0, 0, 0}));

    clock->ClearLog();
    // The same poll setting is still in force for this write, which takes four 10 ms sleeps.
    EXPECT_EQ(tovik->WriteEepromByte(0x20, 0x01), 1);
    EXPECT_EQ(clock->Sleeps(), Ms({10, 10, 10, 10}));
}

// With every poll busy, the read sends its command ten times and polls ten times after each. That
// makes 100 polls and 2300 ms of virtual time, 230 ms per attempt, and the caller's value stays
// untouched.
TEST_F(AgainstController, ADeviceBusyAtEveryPollFailsTheReadAndLeavesTheValue) {
    Plug();
    controller->SetEepromPolls(0, 1000, 1000);
    // Taken from the fixture's virtual clock, so the elapsed time below counts only the modelled
    // sleeps.
    const Millis start = Now();
    int value = 0x77;
    EXPECT_EQ(tovik->ReadEepromByte(238, value), 0);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(EepromCommands(), Commands(10, {kRead, 238}));
    EXPECT_EQ(controller->Log().Count(emulator::TransferKind::CommandGet), 100u);
    EXPECT_EQ(Now() - start, Millis(2300));
}

// A fault is set on the controller just before a command, to spoil the answer that command gets
// back.
struct CorruptCase {
    const char* what;
    std::function<void(emulator::VirtualController&)> fault;
};

// A bad echo code, address byte, status or garbage answer ends the command after one send and one
// poll, with no retry. A read leaves the value as it was, and a cached write leaves its cache
// entry unknown.
TEST_F(AgainstController, CorruptAnswersFailTheCommandAtOnce) {
    const std::vector<CorruptCase> cases = {
        {"wrong echo code", [](auto& c) { c.WrongEcho(); }},
        {"wrong address", [](auto& c) { c.WrongAddressEcho(); }},
        {"wrong address high byte", [](auto& c) { c.WrongAddressHighEcho(); }},
        {"status 0xB2", [](auto& c) { c.AnswerStatus(0xB2, 1); }},
        {"garbage", [](auto& c) { c.AnswerGarbage(1); }},
    };
    Plug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->Log().Clear();
        c.fault(*controller);
        int value = 0x77;
        EXPECT_EQ(tovik->ReadEepromByte(238, value), 0);
        EXPECT_EQ(value, 0x77);
        EXPECT_EQ(controller->Log().All().size(), 2u);  // one send, one poll

        controller->Log().Clear();
        c.fault(*controller);
        EXPECT_EQ(tovik->WriteCachedByte(0x30, 0x01), 0);
        // An unknown entry means a later WriteCachedByte of the same value will still send the
        // write.
        EXPECT_EQ(TovikFields::EepromCache(*tovik)[0x30].Known, 0);
        EXPECT_EQ(controller->Log().All().size(), 2u);
    }
}

// Model 0x2301 has 4032 EEPROM bytes, so 5000 lies outside it. The host still sends one write and
// one read, the controller refuses both, and its EEPROM stays unchanged.
TEST_F(AgainstController, BytesBeyondTheChipsEepromAreRefusedByTheDevice) {
    emulator::Config config;
    config.chipId = 0x2301;
    Plug(config);
    const auto before = controller->Eeprom();
    EXPECT_EQ(tovik->WriteCachedByte(5000, 0x01), 0);
    EXPECT_EQ(TovikFields::EepromCache(*tovik)[5000].Known, 0);
    int value = 0x77;
    EXPECT_EQ(tovik->ReadEepromByte(5000, value), 0);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(EepromCommands(), (Commands{{kWrite, 5000}, {kRead, 5000}}));
    EXPECT_EQ(controller->Eeprom(), before);
}

// A cached write of a value the cache already holds sends nothing, so two writes give one command.
// Reset drops the cache, and the same value is then sent again.
TEST_F(AgainstController, AfterTheResetTheSameValueIsWrittenAgain) {
    Plug();
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x11), 1);
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x11), 1);
    EXPECT_EQ(EepromCommands().size(), 1u);
    tovik->Reset();
    tovik->SetChipModel(0x3301);
    ASSERT_TRUE(tovik->SetDevicePath(CommandPath()));
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x11), 1);
    EXPECT_EQ(EepromCommands().size(), 2u);
}

}  // namespace
}  // namespace eeprom_test
