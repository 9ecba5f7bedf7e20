// The EEPROM cache: the cached write sends only what the device is not known to hold, a failed
// write leaves the entry as it was, and the protocol object's reset, a device that left the bus,
// a failed open and another device path forget everything.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eeprom_fixture.h"

namespace eeprom_test {
namespace {

using protocol::EepromCacheEntry;
using protocol_test::kCommandIfc;

// Compares all three fields; it also serves as the predicate for std::equal over the whole cache.
bool SameEntry(const EepromCacheEntry& a, const EepromCacheEntry& b) {
    return a.Known == b.Known && a.ForceWrite == b.ForceWrite && a.Value == b.Value;
}

using EepromCache = EepromFixture;

// The first write is sent and records Known 1, ForceWrite 0, Value 0x5A. The second write with the
// same value makes no transfer and no sleep.
TEST_F(EepromCache, TheSameValueTwiceIsSentOnce) {
    auto device = Scripted();
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x10, 0x5A));
    EXPECT_EQ(tovik->WriteCachedByte(0x10, 0x5A), 1);
    EXPECT_TRUE(SameEntry(TovikFields::EepromCache(*tovik)[0x10], {1, 0, 0x5A}));
    clock->ClearLog();
    EXPECT_EQ(tovik->WriteCachedByte(0x10, 0x5A), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);
    EXPECT_TRUE(clock->Sleeps().empty());
}

// 8192 lies past the cache and -1 below it. 0x8010 is refused here as well, since the cached write
// does not clear bit 15 the way WriteEepromByte does.
TEST_F(EepromCache, AddressesOutsideTheCacheAreRefusedWithoutATransfer) {
    auto device = Scripted();
    for (int address : {8192, -1, 0x8010}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(tovik->WriteCachedByte(address, 1), 0);
    }
    EXPECT_TRUE(device->Transfers().empty());
}

// Chip 0x2301 reports 4032 EEPROM bytes, yet 5000 is within the cache and is sent as 0x88, 0x13.
TEST_F(EepromCache, AnAddressBeyondASmallChipsEepromIsStillSent) {
    auto device = Scripted(0x2301);
    ASSERT_EQ(TovikFields::EepromSize(*tovik), 4032);
    device->QueueAnswer(kCommandIfc, WriteAnswer(5000, 0x01));
    EXPECT_EQ(tovik->WriteCachedByte(5000, 0x01), 1);
    EXPECT_EQ(Sets(*device), (Reports{Bytes({0x00, 0xDE, 0x88, 0x13, 0x01, 0, 0, 0, 0})}));
}

// The device refuses with 0xB3 and the entry keeps 0x01. Because the entry does not hold 0x02, the
// same write is sent again and then recorded.
TEST_F(EepromCache, AFailedWriteLeavesTheEntryAndIsSentAgainNextTime) {
    auto device = Scripted();
    TovikFields::EepromCache(*tovik)[0x20] = {1, 0, 0x01};
    device->QueueAnswer(kCommandIfc, Final(0xB3, kWriteEcho, 0x20, 0x00));
    EXPECT_EQ(tovik->WriteCachedByte(0x20, 0x02), 0);
    EXPECT_TRUE(SameEntry(TovikFields::EepromCache(*tovik)[0x20], {1, 0, 0x01}));
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x20, 0x02));
    EXPECT_EQ(tovik->WriteCachedByte(0x20, 0x02), 1);
    EXPECT_EQ(Sets(*device).size(), 2u);
    EXPECT_TRUE(SameEntry(TovikFields::EepromCache(*tovik)[0x20], {1, 0, 0x02}));
}

// ForceWrite makes a known, equal value be sent; a successful write then clears the flag.
TEST_F(EepromCache, ForceWriteSendsAKnownValueAndIsCleared) {
    auto device = Scripted();
    TovikFields::EepromCache(*tovik)[0x30] = {1, 1, 0x5A};
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x30, 0x5A));
    EXPECT_EQ(tovik->WriteCachedByte(0x30, 0x5A), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);
    EXPECT_TRUE(SameEntry(TovikFields::EepromCache(*tovik)[0x30], {1, 0, 0x5A}));
}

// 0x100 differs from the cached 0x00 as an integer, so it is sent, yet the wire carries its low
// byte 0x00. The entry stores 0x100, and a second 0x100 matches it and is not sent.
TEST_F(EepromCache, ValuesAreComparedAsIntegersAndOnlyTheLowByteIsSent) {
    auto device = Scripted();
    TovikFields::EepromCache(*tovik)[0x40] = {1, 0, 0x00};
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x40, 0x00));
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x100), 1);
    EXPECT_EQ(Sets(*device).back()[4], 0x00);
    EXPECT_EQ(TovikFields::EepromCache(*tovik)[0x40].Value, 0x100);
    EXPECT_EQ(tovik->WriteCachedByte(0x40, 0x100), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);
}

TEST_F(EepromCache, AfterTheResetEveryCachedWriteIsSentAgain) {
    auto device = Scripted();
    device->SetDefaultAnswer(WriteAnswer(0x50, 0x07));
    EXPECT_EQ(tovik->WriteCachedByte(0x50, 0x07), 1);
    EXPECT_EQ(tovik->WriteCachedByte(0x50, 0x07), 1);
    ASSERT_EQ(Sets(*device).size(), 1u);
    // The reset clears the entry, so the same write is sent again.
    Select();  // the next device selection resets the protocol object
    EXPECT_EQ(TovikFields::EepromCache(*tovik)[0x50].Known, 0);
    EXPECT_EQ(tovik->WriteCachedByte(0x50, 0x07), 1);
    EXPECT_EQ(Sets(*device).size(), 2u);
}

// Remembering a byte marks it known, so an equal cached write is not sent at all. Forgetting
// 0x8060 clears entry 0x60, because bit 15 is cleared for the forget.
TEST_F(EepromCache, RunsRememberReadBytesAndForgetBytesWrittenPastTheCache) {
    auto device = Scripted();
    tovik->RememberEepromByte(0x60, 0x07);
    EXPECT_TRUE(SameEntry(TovikFields::EepromCache(*tovik)[0x60], {1, 0, 0x07}));
    EXPECT_EQ(tovik->WriteCachedByte(0x60, 0x07), 1);
    EXPECT_TRUE(device->Transfers().empty());

    tovik->ForgetEepromByte(0x8060);  // the memory editor's write with the mark
    EXPECT_TRUE(SameEntry(TovikFields::EepromCache(*tovik)[0x60], {0, 0, 0}));
    device->QueueAnswer(kCommandIfc, WriteAnswer(0x60, 0x07));
    EXPECT_EQ(tovik->WriteCachedByte(0x60, 0x07), 1);
    EXPECT_EQ(Sets(*device).size(), 1u);

    // Addresses outside the cache change nothing.
    const auto before = TovikFields::EepromCache(*tovik);
    tovik->RememberEepromByte(8192, 1);
    tovik->RememberEepromByte(-1, 1);
    tovik->ForgetEepromByte(-1);
    // 0xA060 with bit 15 cleared is 0x2060, which lies past the cache, so no entry changes.
    tovik->ForgetEepromByte(0xA060);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), TovikFields::EepromCache(*tovik).begin(),
                           SameEntry));
}

// ---- The cache belongs to one attachment of one device --------------------------------------

struct MeanwhileCase {
    // meanwhile runs between two equal cached writes; forgotten tells whether the second write is
    // sent.
    const char* what;
    std::function<void()> meanwhile;
    bool forgotten;
};

// Each case selects again so that it starts from a reset cache, writes once, runs its meanwhile,
// then writes the same byte. Another controller coming and going keeps the entry. The controller's
// own detach and reattach, a refused open of its path, and a switch to another path and back all
// clear it.
TEST_F(EepromCache, WhatTheDeviceMayHaveChangedSinceTheLastWriteIsWrittenAgain) {
    auto device = Scripted();
    device->SetDefaultAnswer(WriteAnswer(0x70, 0x07));
    const std::u16string otherPath = u"\\\\?\\hid#vid_1a2b&pid_00c4#other";
    const std::vector<MeanwhileCase> cases = {
        {"nothing", [] {}, false},
        {"another controller came and went",
         [&] {
             const auto id = sim->Attach(std::make_shared<protocol_test::ScriptedDevice>(
                 clock, std::vector<platform::SimInterface>{protocol_test::CommandInterface(
                            otherPath, protocol_test::kVid, protocol_test::kOtherPid, 0x3301)}));
             sim->Detach(id);
         },
         false},
        {"the controller left the bus and came back",
         [&] {
             sim->DetachAll();
             sim->Attach(device);
         },
         true},
        {"an open of its path failed",
         [&] {
             bus->RefuseOpens(protocol_test::kCommandPath);
             int value = 0;
             EXPECT_EQ(tovik->ReadEepromByte(0x70, value), 0);
             bus->RefuseOpens(u"");
         },
         true},
        {"another device path was in use",
         [&] {
             ASSERT_TRUE(tovik->SetDevicePath(otherPath));
             // No device sits at that path, so this write fails.
             EXPECT_EQ(tovik->WriteCachedByte(0x71, 0x01), 0);  // nothing at that path
             ASSERT_TRUE(tovik->SetDevicePath(protocol_test::kCommandPath));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select();
        ASSERT_EQ(tovik->WriteCachedByte(0x70, 0x07), 1);
        const std::size_t sets = Sets(*device).size();
        c.meanwhile();
        EXPECT_EQ(tovik->WriteCachedByte(0x70, 0x07), 1);
        EXPECT_EQ(Sets(*device).size() - sets, c.forgotten ? 1u : 0u);
    }
}

// Without a watch of the bus nothing would tell of a controller that left and came back.
TEST_F(EepromCache, OnABusThatCannotWatchEveryCachedWriteIsSent) {
    // The watch fails before the protocol object is made again. The new object can then not tell
    // of the controller leaving, and both equal writes are sent.
    sim->SetWatchFails(true);
    tovik = std::make_unique<protocol::CIcTovik>();
    auto device = Scripted();
    device->SetDefaultAnswer(WriteAnswer(0x70, 0x07));
    EXPECT_EQ(tovik->WriteCachedByte(0x70, 0x07), 1);
    EXPECT_EQ(tovik->WriteCachedByte(0x70, 0x07), 1);
    EXPECT_EQ(Sets(*device).size(), 2u);
}

}  // namespace
}  // namespace eeprom_test
