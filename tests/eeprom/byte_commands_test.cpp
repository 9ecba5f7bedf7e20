// The EEPROM byte commands against a scripted controller: the exact bytes of every command and
// poll, the polling and retry rules, and the exact waits on the virtual clock.
#include <gtest/gtest.h>

#include "eeprom_fixture.h"

namespace eeprom_test {
namespace {

using protocol_test::kCommandIfc;
using Millis = platform::Millis;

// Joins the sleep lists in order, so that one attempt's waits can be written as pacing, then the
// poll pauses, then the attempt pause.
std::vector<Millis> Concat(std::initializer_list<std::vector<Millis>> parts) {
    std::vector<Millis> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

using ByteCommands = EepromFixture;

// The read command is 0x00, 0xDF, the address low byte then high byte, and five zero bytes; 0x0123
// goes out as 0x23, 0x01. One poll with the final answer ends the read, and the only wait is the
// 10 ms of pacing after the send.
TEST_F(ByteCommands, ReadSendsTheCommandAndTakesTheFirstFinalAnswer) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x0123, 0x5A));
    int value = -1;
    EXPECT_EQ(tovik->ReadEepromByte(0x0123, value), 1);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(Sets(*device), (Reports{Bytes({0x00, 0xDF, 0x23, 0x01, 0x00, 0, 0, 0, 0})}));
    EXPECT_EQ(Gets(*device), (Reports{kPollFill}));
    EXPECT_EQ(clock->Sleeps(), Ms({10}));  // pacing after the send
}

// The read's answer leaves 0x5A 0xAA 0xBB 0xCC in bytes 5 to 8. The write sets only bytes 0 to 4,
// so its send, the second in Sets, still carries those four bytes.
TEST_F(ByteCommands, BytesTheCommandDoesNotSetKeepWhatThePreviousExchangeLeft) {
    auto device = Scripted();
    device->QueueAnswer(
        kCommandIfc, Answer::Bytes(Bytes({0x00, 0xB0, 0xC0, 0x10, 0x00, 0x5A, 0xAA, 0xBB, 0xCC})));
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x11, 0x07));
    int value = 0;
    ASSERT_EQ(tovik->ReadEepromByte(0x10, value), 1);
    ASSERT_EQ(tovik->WriteEepromByte(0x11, 0x07), 1);
    EXPECT_EQ(Sets(*device)[1], Bytes({0x00, 0xDE, 0x11, 0x00, 0x07, 0x5A, 0xAA, 0xBB, 0xCC}));
}

// 0x12345 is cut to 0x2345, sent as 0x45, 0x23. The answer is scripted for 0x2345, so it matches
// the echoed address and the read succeeds.
TEST_F(ByteCommands, OnlyTheLow16BitsOfAReadAddressAreSent) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x2345, 0x01));
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(0x12345, value), 1);
    EXPECT_EQ(Sets(*device)[0], Bytes({0x00, 0xDF, 0x45, 0x23, 0x00, 0, 0, 0, 0}));
}

// Busy, unchanged and busy polls do not end the attempt, so there is one send. Each of the three
// is followed by a 10 ms pause, and these come after the 10 ms of pacing. The final fourth poll
// has no pause, which gives four sleeps in all.
TEST_F(ByteCommands, BusyAndSilentPollsAreReadAgain10MsApart) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, BusyAnswer());
    device->QueueAnswer(kCommandIfc, Answer::Unchanged());  // status 0xFF stays
    device->QueueAnswer(kCommandIfc, BusyAnswer());
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x40, 0x99));
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(0x40, value), 1);
    EXPECT_EQ(value, 0x99);
    EXPECT_EQ(Sets(*device).size(), 1u);
    // Every poll is handed 00 and eight 0xFF, whatever the previous poll left.
    EXPECT_EQ(Gets(*device), Reports(4, kPollFill));
    EXPECT_EQ(clock->Sleeps(), Ms({10, 10, 10, 10}));
}

// Names one kind of answer that never ends the polling, for the trace of each case.
struct NeverFinalCase {
    const char* what;
    Answer answer;
};

// One attempt is 10 ms of pacing, ten polls each followed by a 10 ms pause, and a 120 ms pause:
// 230 ms. Ten attempts take 2300 ms, with 10 sends and 100 gets, and the value is left untouched.
TEST_F(ByteCommands, AReadThatNeverGetsAFinalAnswerMakesTenAttemptsOfTenPolls) {
    const std::vector<NeverFinalCase> cases = {{"busy", BusyAnswer()},
                                               {"silent", Answer::Unchanged()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = Scripted();
        device->SetDefaultAnswer(c.answer);
        const Millis start = Now();
        int value = 77;
        EXPECT_EQ(tovik->ReadEepromByte(0x10, value), 0);
        EXPECT_EQ(value, 77);
        EXPECT_EQ(Sets(*device).size(), 10u);
        EXPECT_EQ(Gets(*device).size(), 100u);
        const auto attempt = Concat({Ms({10}), Repeat(Ms({10}), 10), Ms({120})});
        EXPECT_EQ(clock->Sleeps(), Repeat(attempt, 10));
        EXPECT_EQ(Now() - start, Millis(2300));
        // Each case needs a fresh scripted device, so the old one leaves the bus and the fixture's
        // list is emptied.
        sim->DetachAll();
        devices.clear();
    }
}

TEST_F(ByteCommands, AFailedPollEndsThePollingAndTheAttemptWaitsBeforeTheNext) {
    auto device = Scripted();
    // Only the first attempt's poll fails. The second attempt gets the scripted read answer, which
    // is why there are two sends.
    device->QueueAnswer(kCommandIfc, Answer::Fail());
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x42));
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(0x10, value), 1);
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(Sets(*device).size(), 2u);
    // pacing, the failed get, the poll pause, the attempt pause; then pacing of the second send.
    EXPECT_EQ(clock->Sleeps(), Ms({10, 120, 10, 120, 10}));
}

// With every get failing, each attempt makes one get and waits 10, 120, 10 and 120 ms: 260 ms.
// After ten attempts the last error names the failed get.
TEST_F(ByteCommands, AReadWhosePollsAllFailGivesUpAfterTenAttempts) {
    auto device = Scripted();  // every get fails
    int value = 5;
    EXPECT_EQ(tovik->ReadEepromByte(0x10, value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Gets(*device).size(), 10u);
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({10, 120, 10, 120}), 10));
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorGetFeatureFailed);
}

TEST_F(ByteCommands, AFailedSendIsSentAgainAfterItsPauses) {
    auto device = Scripted();
    // Only the first send fails. The failed send makes no poll, so there is one get for two sends.
    device->FailSets(1);
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x42));
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(0x10, value), 1);
    EXPECT_EQ(Sets(*device).size(), 2u);
    EXPECT_EQ(Gets(*device).size(), 1u);
    // the failed set-feature, pacing, the attempt pause; pacing of the second send.
    EXPECT_EQ(clock->Sleeps(), Ms({120, 10, 120, 10}));
}

// With no device path the read still spends 10 ms and 120 ms per attempt. The write spends only 10
// ms per attempt. Neither reaches the device, and the value keeps its 3.
TEST_F(ByteCommands, WithoutADevicePathNothingIsSent) {
    auto device = Scripted();
    tovik->ClearDevicePath();
    int value = 3;
    EXPECT_EQ(tovik->ReadEepromByte(0x10, value), 0);
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorNoDevicePath);
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({10, 120}), 10));
    clock->ClearLog();
    EXPECT_EQ(tovik->WriteEepromByte(0x10, 1), 0);
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({10}), 10));  // no pause between write attempts
    EXPECT_TRUE(device->Transfers().empty());
    EXPECT_EQ(value, 3);
}

// With pacing off, the 10 ms after the send is gone. What remains is the pause after the one busy
// poll.
TEST_F(ByteCommands, WithoutPacingOnlyThePollPausesRemain) {
    auto device = Scripted();
    TovikFields::Pacing(*tovik) = false;
    device->QueueAnswer(kCommandIfc, BusyAnswer());
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x42));
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByte(0x10, value), 1);
    EXPECT_EQ(clock->Sleeps(), Ms({10}));
}

// The write flag chooses WriteEepromByte over ReadEepromByte; answer is the single final poll the
// device gives.
struct WrongAnswerCase {
    const char* what;
    bool write;
    Answer answer;
};

// A wrong echo byte, a wrong address low or high byte, or a status other than done ends the call
// with 0 at once. That includes 0x00 and the device's refusal 0xB3. Each such call makes one send
// and one poll and waits only the pacing. The device is shared across cases, so transfers are
// counted from before and the clock log is cleared each time.
TEST_F(ByteCommands, AWrongFinalAnswerFailsAtOnceWithoutAnotherAttempt) {
    const int a = 0x0123;
    const std::vector<WrongAnswerCase> cases = {
        {"read answered with the write echo", false, Final(kDone, kWriteEcho, 0x23, 0x01, 9)},
        {"read answered for another address", false, Final(kDone, kReadEcho, 0x24, 0x01, 9)},
        {"read answered for another high byte", false, Final(kDone, kReadEcho, 0x23, 0x00, 9)},
        {"read answered with status 0xB2", false, Final(0xB2, kReadEcho, 0x23, 0x01, 9)},
        {"read answered with status 0x00", false, Final(0x00, kReadEcho, 0x23, 0x01, 9)},
        {"read refused by the device", false, Final(0xB3, kReadEcho, 0x23, 0x01)},
        {"write answered with the read echo", true, Final(kDone, kReadEcho, 0x23, 0x01)},
        {"write answered for another address", true, Final(kDone, kWriteEcho, 0x22, 0x01)},
        {"write answered with status 0xB2", true, Final(0xB2, kWriteEcho, 0x23, 0x01)},
    };
    auto device = Scripted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = device->Transfers().size();
        clock->ClearLog();
        device->QueueAnswer(kCommandIfc, c.answer);
        int value = 77;
        const int result = c.write ? tovik->WriteEepromByte(a, 9) : tovik->ReadEepromByte(a, value);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(value, 77);
        EXPECT_EQ(device->Transfers().size(), before + 2);  // one send, one poll
        EXPECT_EQ(clock->Sleeps(), Ms({10}));
    }
}

// 0x1A5 is cut to its low byte 0xA5 in byte 4. The address goes into bytes 2 and 3, as for a read.
TEST_F(ByteCommands, WriteSendsAddressAndTheLowByteOfTheValue) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x0123, 0xA5));
    EXPECT_EQ(tovik->WriteEepromByte(0x0123, 0x1A5), 1);
    EXPECT_EQ(Sets(*device), (Reports{Bytes({0x00, 0xDE, 0x23, 0x01, 0xA5, 0, 0, 0, 0})}));
    EXPECT_EQ(Gets(*device), (Reports{kPollFill}));
    EXPECT_EQ(clock->Sleeps(), Ms({10}));
}

// low and high are the expected bytes 2 and 3 of the send; they are read only when sent is true.
struct WriteAddressCase {
    int address;
    bool sent;
    uint8_t low = 0;
    uint8_t high = 0;
};

// The range check uses the address with bit 15 cleared and allows 0 to 0x1FFF. So 0x8010 is
// checked as 0x0010 and 0x9FFF as 0x1FFF, yet both are sent with their high byte as given, 0x80 or
// 0x9F. 0xA000 checks as 0x2000 and is refused. 0x10000 and negative values are refused too.
TEST_F(ByteCommands, WriteAddressesAreCheckedWithBit15Cleared) {
    const std::vector<WriteAddressCase> cases = {
        {0x1FFF, true, 0xFF, 0x1F},
        {0x2000, false},
        {0x8010, true, 0x10, 0x80},
        {0x9FFF, true, 0xFF, 0x9F},
        {0xA000, false},
        {0x10000, false},
        {-1, false},
        {-32769, false},  // bit 15 clear and below 8192 as a signed value
    };
    auto device = Scripted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::size_t before = Sets(*device).size();
        if (c.sent)
            device->QueueAnswer(kCommandIfc, WriteAnswer(c.address & 0xFFFF, 0x01));
        clock->ClearLog();
        EXPECT_EQ(tovik->WriteEepromByte(c.address, 0x01), c.sent ? 1 : 0);
        const auto sets = Sets(*device);
        ASSERT_EQ(sets.size(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(sets.back()[2], c.low);
            EXPECT_EQ(sets.back()[3], c.high);
        } else {
            EXPECT_TRUE(clock->Sleeps().empty());  // refused before any transfer or wait
        }
    }
}

// A busy write attempt is 10 ms of pacing plus ten 10 ms poll pauses: 110 ms, with no 120 ms pause
// afterwards. Ten attempts take 1100 ms.
TEST_F(ByteCommands, AWriteThatStaysBusyMakesTenAttemptsWithoutPausesBetweenThem) {
    auto device = Scripted();
    device->SetDefaultAnswer(BusyAnswer());
    const Millis start = Now();
    EXPECT_EQ(tovik->WriteEepromByte(0x10, 1), 0);
    EXPECT_EQ(Sets(*device).size(), 10u);
    EXPECT_EQ(Gets(*device).size(), 100u);
    EXPECT_EQ(clock->Sleeps(), Repeat(Concat({Ms({10}), Repeat(Ms({10}), 10)}), 10));
    EXPECT_EQ(Now() - start, Millis(1100));
}

// A failed get costs 120 ms, then a 10 ms pause, and the next attempt starts at once. When sends
// fail, each attempt is 120 ms and then 10 ms, with no poll, so the get count stays at the earlier
// 10.
TEST_F(ByteCommands, AWriteWhosePollsOrSendsFailGoesStraightToTheNextAttempt) {
    auto device = Scripted();  // every get fails
    EXPECT_EQ(tovik->WriteEepromByte(0x10, 1), 0);
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({10, 120, 10}), 10));
    EXPECT_EQ(Gets(*device).size(), 10u);

    clock->ClearLog();
    device->FailAllSets(true);
    EXPECT_EQ(tovik->WriteEepromByte(0x10, 1), 0);
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({120, 10}), 10));
    EXPECT_EQ(Gets(*device).size(), 10u);  // no poll after a failed send
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorSetFeatureFailed);
}

// A read with the wrong echo starts a new pair. The pair 0x12 and 0x13 disagrees, so both reads
// are made again. The pair 0x13 and 0x13 agrees, which makes five reads, each with one send and
// one pacing sleep.
TEST_F(ByteCommands, CheckedReadNeedsTwoReadsInARowThatAgree) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, Final(kDone, kWriteEcho, 0x10, 0x00));  // a failed read
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x12));
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x13));  // disagrees: both are read again
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x13));
    device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x13));
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByteChecked(0x10, value), 1);
    EXPECT_EQ(value, 0x13);
    EXPECT_EQ(Sets(*device).size(), 5u);
    EXPECT_EQ(clock->Sleeps(), Repeat(Ms({10}), 5));
}

// Ten pairs that disagree make 20 sends and end the call with 0. The default answer would let an
// eleventh pair agree, so the limit is ten pairs.
TEST_F(ByteCommands, TenDisagreementsFailTheCheckedRead) {
    auto device = Scripted();
    for (int i = 0; i < 10; ++i) {
        device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x12));
        device->QueueAnswer(kCommandIfc, ReadAnswer(0x10, 0x13));
    }
    device->SetDefaultAnswer(ReadAnswer(0x10, 0x12));  // an eleventh try would succeed
    int value = 0;
    EXPECT_EQ(tovik->ReadEepromByteChecked(0x10, value), 0);
    EXPECT_EQ(Sets(*device).size(), 20u);
}

}  // namespace
}  // namespace eeprom_test
