// The EEPROM cache: the cached write sends only what the device is not known to hold, a failed
// write leaves the entry as it was, and the protocol object's reset forgets everything.
#include <gtest/gtest.h>

#include "eeprom_fixture.h"

namespace eeprom_test {
namespace {

using protocol::EepromCacheEntry;
using protocol_test::kCommandIfc;

bool SameEntry(const EepromCacheEntry& a, const EepromCacheEntry& b) {
    return a.Known == b.Known && a.ForceWrite == b.ForceWrite && a.Value == b.Value;
}

using EepromCache = EepromFixture;

TEST_F(EepromCache, TheSameValueTwiceIsSentOnce) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x10, 0x5A));
    EXPECT_EQ(tovik->WriteCachedByte(0x10, 0x5A), 1);
    EXPECT_TRUE(SameEntry(tovik->EepromCache[0x10], {1, 0, 0x5A}));
    clock->ClearLog();
    EXPECT_EQ(tovik->WriteCachedByte(0x10, 0x5A), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);
    EXPECT_TRUE(clock->Sleeps().empty());
}

TEST_F(EepromCache, AddressesOutsideTheCacheAreRefusedWithoutATransfer) {
    auto device = Scripted();
    for (int address : {8192, -1, 0x8010}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(tovik->WriteCachedByte(address, 1), 0);
    }
    EXPECT_TRUE(device->Transfers().empty());
}

TEST_F(EepromCache, AnAddressBeyondASmallChipsEepromIsStillSent) {
    auto device = Scripted(0x2301);
    ASSERT_EQ(tovik->EepromSize, 4032);
    device->QueueAnswer(kCommandIfc, WriteAnswer(5000, 0x01));
    EXPECT_EQ(tovik->WriteCachedByte(5000, 0x01), 1);
    EXPECT_EQ(Sets(*device), (Reports{Bytes({0x00, 0xDE, 0x88, 0x13, 0x01, 0, 0, 0, 0})}));
}

TEST_F(EepromCache, AFailedWriteLeavesTheEntryAndIsSentAgainNextTime) {
    auto device = Scripted();
    tovik->EepromCache[0x20] = {1, 0, 0x01};
    device->QueueAnswer(kCommandIfc, Final(0xB3, kWriteEcho, 0x20, 0x00));
    EXPECT_EQ(tovik->WriteCachedByte(0x20, 0x02), 0);
    EXPECT_TRUE(SameEntry(tovik->EepromCache[0x20], {1, 0, 0x01}));
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x20, 0x02));
    EXPECT_EQ(tovik->WriteCachedByte(0x20, 0x02), 1);
    EXPECT_EQ(Sets(*device).size(), 2u);
    EXPECT_TRUE(SameEntry(tovik->EepromCache[0x20], {1, 0, 0x02}));
}

TEST_F(EepromCache, ForceWriteSendsAKnownValueAndIsCleared) {
    auto device = Scripted();
    tovik->EepromCache[0x30] = {1, 1, 0x5A};
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x30, 0x5A));
    EXPECT_EQ(tovik->WriteCachedByte(0x30, 0x5A), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);
    EXPECT_TRUE(SameEntry(tovik->EepromCache[0x30], {1, 0, 0x5A}));
}

TEST_F(EepromCache, ValuesAreComparedAsIntegersAndOnlyTheLowByteIsSent) {
    auto device = Scripted();
    tovik->EepromCache[0x40] = {1, 0, 0x00};
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x40, 0x00));
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x100), 1);
    EXPECT_EQ(Sets(*device).back()[4], 0x00);
    EXPECT_EQ(tovik->EepromCache[0x40].Value, 0x100);
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x100), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);
}

TEST_F(EepromCache, AfterTheResetEveryCachedWriteIsSentAgain) {
    auto device = Scripted();
    device->SetDefaultAnswer(WriteAnswer(0x50, 0x07));
    EXPECT_EQ(tovik->WriteCachedByte(0x50, 0x07), 1);
    EXPECT_EQ(tovik->WriteCachedByte(0x50, 0x07), 1);
    ASSERT_EQ(Sets(*device).size(), 1u);
    Select();  // the next device selection resets the protocol object
    EXPECT_EQ(tovik->EepromCache[0x50].Known, 0);
    EXPECT_EQ(tovik->WriteCachedByte(0x50, 0x07), 1);
    EXPECT_EQ(Sets(*device).size(), 2u);
}

TEST_F(EepromCache, RunsRememberReadBytesAndForgetBytesWrittenPastTheCache) {
    auto device = Scripted();
    tovik->RememberEepromByte(0x60, 0x07);
    EXPECT_TRUE(SameEntry(tovik->EepromCache[0x60], {1, 0, 0x07}));
    EXPECT_EQ(tovik->WriteCachedByte(0x60, 0x07), 1);
    EXPECT_TRUE(device->Transfers().empty());

    tovik->ForgetEepromByte(0x8060);  // the memory editor's write with the mark
    EXPECT_TRUE(SameEntry(tovik->EepromCache[0x60], {0, 0, 0}));
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x60, 0x07));
    EXPECT_EQ(tovik->WriteCachedByte(0x60, 0x07), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);

    // Addresses outside the cache change nothing.
    const auto before = tovik->EepromCache;
    tovik->RememberEepromByte(8192, 1);
    tovik->RememberEepromByte(-1, 1);
    tovik->ForgetEepromByte(-1);
    tovik->ForgetEepromByte(0xA060);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), tovik->EepromCache.begin(), SameEntry));
}

}  // namespace
}  // namespace eeprom_test
