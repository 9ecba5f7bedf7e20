/*
 * Walks the virtual controller through firmware updates. A boot request erases the image and the
 * device comes back in its boot loader after a re-enumeration delay. Write start, twelve sector
 * reports sent as large sets and each answered by a status poll, and write end follow, then a
 * restart runs the new application. Further tests check the delay, busy polls, the loader's
 * per-report checks, restarts with a broken image, a required write start, commands the loader
 * ignores, data sectors taken by the application, boot area updates per chip family, and
 * sixteen-sector images. NewImage, StatusAnswer and ChecksumOf build the expected data.
 */
#include <gtest/gtest.h>

#include "emulator/chip_family.h"
#include "rig.h"

namespace emulator {
namespace {

using platform::Millis;
using testing::BlockReport;
using testing::Bytes;
using testing::Rig;
using testing::SectorOf;

const Bytes kBootRequest = {0xC4, 0x05, 0x10, 0x00, 0x00};
const Bytes kWriteStart = {0xC4, 0x05, 0x00, 0x10, 0x00};
const Bytes kBootQuery = {0xC4, 0x0F, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kWriteEnd = {0xC4, 0x06, 0x00, 0x00, 0x00};
const Bytes kRestart = {0xC4, 0x01, 0x00, 0x00, 0x00};
const Bytes kFirmwareVersion = {0xC4, 0x08, 0x00};

// A runnable image that differs from the one the controller starts with.
Bytes NewImage(std::size_t area = kSmallImageArea) {
    Bytes image = MakeSampleImage(area);
    for (std::size_t i = 0x200; i < 0x5000; ++i) image[i] = static_cast<uint8_t>(i * 13 + 7);
    // Recomputed after the pattern is written, or the new image would fail the check and not run.
    image[area - 2] = ImageChecksum(image);
    return image;
}

// A sector status answer: status in byte 1, 0x0A in byte 2, then the echoed sector number and
// checksum.
Bytes StatusAnswer(uint8_t status, uint8_t sector, uint8_t checksum) {
    return {0x00, status, 0x0A, sector, checksum, 0x00, 0x00, 0x00, 0x00};
}

// The checksum the loader echoes for a good sector, and the value the report carries in byte 3.
uint8_t ChecksumOf(const Bytes& sector) {
    return NegatedSum(sector);
}

Config StartingInBootLoader() {
    Config config;
    config.startInBootLoader = true;
    return config;
}

TEST(FlashCycle, BootRequestWriteAndRestartRunTheNewImage) {
    Rig rig;
    VirtualController& controller = *rig.controller;
    const Bytes image = NewImage();
    auto staleHandle = rig.Open(InterfaceRole::Command);
    const uint64_t firstEpoch = controller.Epoch();

    // The boot request takes effect right away: the device leaves the bus with a new epoch after
    // one erase, and the image area is all 0xFF.
    ASSERT_TRUE(rig.Send(kBootRequest));
    EXPECT_FALSE(controller.Present());
    EXPECT_NE(controller.Epoch(), firstEpoch);
    EXPECT_EQ(controller.Flash().erases, 1);
    EXPECT_EQ(controller.Flash().image, Bytes(kSmallImageArea, 0xFF));
    // Absent at 499 ms and back at 500 ms, so the delay is exactly 500 ms.
    rig.Advance(Millis(499));
    EXPECT_FALSE(controller.Present());
    EXPECT_FALSE(rig.Exchange(kFirmwareVersion));
    rig.Advance(Millis(1));
    ASSERT_TRUE(controller.Present());
    EXPECT_EQ(controller.CurrentMode(), Mode::BootLoader);
    Bytes command(9, 0);
    EXPECT_FALSE(staleHandle->GetFeature(command.data(), command.size()));

    const Bytes bootAnswer = *rig.Exchange(kBootQuery);
    EXPECT_EQ(bootAnswer, (Bytes{0x00, 0xB0, 0x0A, 0x0F, 0x01, 0x00, 0x01, 0x00, 0x00}));
    // In the boot loader, byte 2 of the boot query answer is 0x0A where the application answers
    // 0x0F, and byte 4 equals byte 6.
    EXPECT_EQ(bootAnswer[4], bootAnswer[6]);
    // The loader answers the version command with 0 where the application gives 0x15.
    EXPECT_EQ(rig.Exchange(kFirmwareVersion),
              (Bytes{0x00, 0xB0, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

    ASSERT_TRUE(rig.Send(kWriteStart));
    EXPECT_TRUE(controller.Flash().writeStarted);
    // Twelve sectors of 2048 bytes fill the small image area of 0x6000 bytes.
    for (int sector = 0; sector < 12; ++sector) {
        const Bytes data = SectorOf(image, sector);
        ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, sector, data))) << sector;
        EXPECT_EQ(rig.Receive(), StatusAnswer(0xB0, sector, ChecksumOf(data))) << sector;
    }
    ASSERT_TRUE(rig.Send(kWriteEnd));
    FlashState flash = controller.Flash();
    EXPECT_EQ(flash.image, image);
    EXPECT_EQ(flash.writtenSectors, std::vector<bool>(12, true));
    EXPECT_EQ(flash.writeEnds, 1);
    EXPECT_TRUE(flash.check.Runnable());

    // Restart leaves the bus again and comes back after 500 ms running the new image, with the
    // application chip id 0x3301.
    ASSERT_TRUE(rig.Send(kRestart));
    EXPECT_FALSE(controller.Present());
    rig.Advance(Millis(500));
    ASSERT_TRUE(controller.Present());
    EXPECT_EQ(controller.CurrentMode(), Mode::Application);
    EXPECT_EQ(controller.ReportedChipId(), 0x3301);
    EXPECT_EQ((*rig.Exchange(kFirmwareVersion))[4], 0x15);
    // Two re-enumerations: one after the boot request and one after the restart.
    EXPECT_EQ(controller.ReEnumerations(), 2);
}

TEST(FlashCycle, ReEnumerationDelayIsConfigurable) {
    Config config;
    config.reEnumerationDelay = Millis(1500);
    Rig rig(config);
    ASSERT_TRUE(rig.Send(kBootRequest));
    rig.Advance(Millis(1000));
    EXPECT_FALSE(rig.controller->Present());
    rig.Advance(Millis(500));
    EXPECT_TRUE(rig.controller->Present());
}

TEST(FlashCycle, SectorStatusIsBusyForTheConfiguredPolls) {
    Config config = StartingInBootLoader();
    // The first two polls answer busy. Every later poll answers done with the same echo.
    config.sectorBusyPolls = 2;
    Rig rig(config);
    const Bytes data(2048, 0x11);
    ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, 3, data)));
    const uint8_t checksum = ChecksumOf(data);
    EXPECT_EQ(rig.Receive(), StatusAnswer(0xB1, 3, checksum));
    EXPECT_EQ(rig.Receive(), StatusAnswer(0xB1, 3, checksum));
    EXPECT_EQ(rig.Receive(), StatusAnswer(0xB0, 3, checksum));
    EXPECT_EQ(rig.Receive(), StatusAnswer(0xB0, 3, checksum));
}

// mark replaces report byte 1, checksumFlip is XORed into byte 3, and stored says whether the
// loader keeps the sector.
struct SectorCase {
    const char* what;
    int sector;
    uint8_t mark;
    uint8_t checksumFlip;
    bool stored;
};

// Sectors 0 to 62 are taken, and those from 12 up go outside the image area. Sector 63, a wrong
// checksum or a mark other than 0x08 is refused with 0xB3. The set still succeeds and the refusal
// shows only in the status.
TEST(FlashCycle, BootLoaderChecksEverySectorReport) {
    const std::vector<SectorCase> cases = {
        {"a good sector", 5, 0x08, 0x00, true},
        {"a wrong checksum", 5, 0x08, 0x01, false},
        {"a wrong mark in byte 1", 5, 0x09, 0x00, false},
        {"a sector beyond the image area", 12, 0x08, 0x00, true},
        {"the highest sector number", 62, 0x08, 0x00, true},
        {"a sector number above 62", 63, 0x08, 0x00, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(StartingInBootLoader());
        Bytes report = BlockReport(kReportSector, c.sector, Bytes(2048, 0x5A));
        report[1] = c.mark;
        report[3] ^= c.checksumFlip;
        ASSERT_TRUE(rig.SetLarge(report));  // the device takes the report and says so in status
        const Bytes status = *rig.Receive();
        EXPECT_EQ(status, StatusAnswer(c.stored ? 0xB0 : 0xB3, c.sector, report[3]));
        const FlashState flash = rig.controller->Flash();
        EXPECT_EQ(flash.sectorsRefused, c.stored ? 0 : 1);
        // Sectors below 12 are tracked in writtenSectors. Higher ones are kept by number in
        // otherSectors.
        if (c.sector < 12) {
            EXPECT_EQ(flash.writtenSectors[c.sector], c.stored);
        } else {
            EXPECT_EQ(flash.otherSectors.count(c.sector), c.stored ? 1u : 0u);
        }
    }
}

// The flipped checksum fails the check, so the restart brings the device back in its boot loader
// with chip id 0x3300.
TEST(FlashCycle, RestartWithABrokenImageComesBackInTheBootLoader) {
    Rig rig(StartingInBootLoader());
    Bytes image = NewImage();
    image[0x5FFE] ^= 0x01;  // checksum byte off by one
    for (int sector = 0; sector < 12; ++sector) {
        ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, sector, SectorOf(image, sector))));
    }
    EXPECT_FALSE(rig.controller->Flash().check.checksumOk);
    ASSERT_TRUE(rig.Send(kRestart));
    rig.Advance(Millis(500));
    EXPECT_EQ(rig.controller->CurrentMode(), Mode::BootLoader);
    EXPECT_EQ(rig.controller->ReportedChipId(), 0x3300);
}

// Starting in the boot loader means an image that cannot run, and the loader takes sectors without
// a write start.
TEST(FlashCycle, HalfFinishedUpdatePowersUpInTheBootLoader) {
    Rig rig(StartingInBootLoader());
    EXPECT_TRUE(rig.controller->Present());
    EXPECT_EQ(rig.controller->CurrentMode(), Mode::BootLoader);
    EXPECT_EQ(rig.controller->ReportedChipId(), 0x3300);
    EXPECT_FALSE(rig.controller->Flash().check.Runnable());
    const Bytes answer = *rig.Exchange(kBootQuery);
    EXPECT_EQ(answer[2], 0x0A);
    EXPECT_EQ(answer[4], answer[6]);
    // Without a write start the boot loader takes sectors all the same.
    const Bytes data(2048, 0x01);
    ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, 0, data)));
    EXPECT_EQ((*rig.Receive())[1], 0xB0);
}

// With requireWriteStart, sectors are refused before the write start and again after the write
// end.
TEST(FlashCycle, WriteStartCanBeRequired) {
    Config config = StartingInBootLoader();
    config.requireWriteStart = true;
    Rig rig(config);
    const Bytes report = BlockReport(kReportSector, 0, Bytes(2048, 0x01));
    ASSERT_TRUE(rig.SetLarge(report));
    EXPECT_EQ((*rig.Receive())[1], 0xB3);
    ASSERT_TRUE(rig.Send(kWriteStart));
    ASSERT_TRUE(rig.SetLarge(report));
    EXPECT_EQ((*rig.Receive())[1], 0xB0);
    ASSERT_TRUE(rig.Send(kWriteEnd));
    ASSERT_TRUE(rig.SetLarge(report));
    EXPECT_EQ((*rig.Receive())[1], 0xB3);
}

// In the boot loader, EEPROM, sensor and other application commands leave the buffer untouched.
// Large sets and gets of these reports fail outright.
TEST(FlashCycle, BootLoaderIgnoresApplicationCommandsAndReports) {
    Rig rig(StartingInBootLoader());
    const Bytes unchanged = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rig.Exchange({0xDF, 0xEE, 0x00, 0x00}), unchanged);
    EXPECT_EQ(rig.Exchange({0xC5, 0x01, 0x10}), unchanged);
    EXPECT_EQ(rig.Exchange({0xC4, 0x08, 0x01}), unchanged);
    EXPECT_EQ(rig.Exchange({0xC4, 0x07, 0x01}), unchanged);
    EXPECT_FALSE(rig.SetLarge(BlockReport(kReportMacro, 0, Bytes(2048, 0))));
    EXPECT_FALSE(rig.GetLarge(kReportSector, kBlockReportLength));
}

// A boot request in the loader erases again: the written sector 0 goes back to 0xFF, and the
// device stays on the bus without re-enumerating.
TEST(FlashCycle, BootRequestInTheBootLoaderErasesAgainWithoutLeaving) {
    Rig rig(StartingInBootLoader());
    ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, 0, Bytes(2048, 0x01))));
    ASSERT_TRUE(rig.Send(kBootRequest));
    EXPECT_TRUE(rig.controller->Present());
    EXPECT_EQ(rig.controller->ReEnumerations(), 0);
    const FlashState flash = rig.controller->Flash();
    EXPECT_EQ(flash.erases, 1);
    EXPECT_FALSE(flash.writtenSectors[0]);
    EXPECT_EQ(flash.image[0], 0xFF);
}

// The application refuses sector 0, which is in its image area, but takes sector 61, and the image
// and mode stay as they were.
TEST(FlashCycle, ApplicationTakesDataSectorsButNotItsOwnCode) {
    Rig rig;
    const Bytes original = rig.controller->Flash().image;
    const Bytes data(2048, 0x22);
    ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, 0, data)));
    EXPECT_EQ((*rig.Receive())[1], 0xB3);
    ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, 61, data)));  // SROM
    EXPECT_EQ(rig.Receive(), StatusAnswer(0xB0, 61, ChecksumOf(data)));
    const FlashState flash = rig.controller->Flash();
    EXPECT_EQ(flash.image, original);
    EXPECT_EQ(flash.otherSectors.at(61), data);
    EXPECT_EQ(rig.controller->CurrentMode(), Mode::Application);
}

// start is the boot area update command of this chip's family, and other is the other family's
// command, which this chip must ignore.
struct DfuCase {
    uint16_t chipId;
    Bytes start;
    Bytes other;  // the start of the other families, which this chip does not know
};

// Before its own start command a chip refuses sector 1. After the start, four sectors fill the
// 0x2000-byte boot area (4 × 2048), and write end clears the flag.
TEST(FlashCycle, BootLoaderUpdateWritesTheBootArea) {
    const std::vector<DfuCase> cases = {
        {0x3301, {0xC4, 0x05, 0xF1, 0x00, 0x00}, {0xC4, 0x06, 0x03, 0x00, 0x00}},
        {0x2601, {0xC4, 0x06, 0x03, 0x00, 0x00}, {0xC4, 0x05, 0xF1, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chipId);
        Config config;
        config.chipId = c.chipId;
        Rig rig(config);
        const Bytes data(2048, 0x44);
        ASSERT_TRUE(rig.Send(c.other));
        ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, 1, data)));
        EXPECT_EQ((*rig.Receive())[1], 0xB3);

        ASSERT_TRUE(rig.Send(c.start));
        EXPECT_TRUE(rig.controller->Console().bootLoaderUpdate);
        for (int sector = 0; sector < 4; ++sector) {
            ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, sector, data)));
            EXPECT_EQ((*rig.Receive())[1], 0xB0);
        }
        ASSERT_TRUE(rig.Send(kWriteEnd));
        EXPECT_FALSE(rig.controller->Console().bootLoaderUpdate);
        const FlashState flash = rig.controller->Flash();
        EXPECT_EQ(flash.bootLoaderArea, Bytes(0x2000, 0x44));
        EXPECT_EQ(flash.bootLoaderSectors, std::vector<bool>(4, true));
        EXPECT_TRUE(flash.check.Runnable());  // the application is untouched
    }
}

// Chip 0x2301 takes sixteen sectors and runs the larger image after the restart.
TEST(FlashCycle, LargeImageAreaForFamiliesWithSixteenSectors) {
    Config config = StartingInBootLoader();
    config.chipId = 0x2301;
    Rig rig(config);
    const Bytes image = NewImage(kLargeImageArea);
    for (int sector = 0; sector < 16; ++sector) {
        ASSERT_TRUE(rig.SetLarge(BlockReport(kReportSector, sector, SectorOf(image, sector))));
        EXPECT_EQ((*rig.Receive())[1], 0xB0);
    }
    ASSERT_TRUE(rig.Send(kRestart));
    rig.Advance(Millis(500));
    EXPECT_EQ(rig.controller->CurrentMode(), Mode::Application);
    EXPECT_EQ(rig.controller->Flash().image, image);
}

}  // namespace
}  // namespace emulator
