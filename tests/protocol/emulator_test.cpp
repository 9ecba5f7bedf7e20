// The protocol object against the virtual controller: the firmware-version query, the boot
// request and boot mode, sector writes with their status answers, the write end and the restart,
// with the carried firmware prepared as the update prepares it.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator/virtual_controller.h"
#include "firmware/embedded_firmware.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using emulator::Mode;
using emulator::TransferKind;
using protocol::CIcTovik;

// The virtual controller stays off the bus for this long after a boot request;
// BootModeIsNotReportedWhileTheDeviceIsOffTheBus shows no large-report interface is found until
// this much fake time has passed.
constexpr platform::Millis kReEnumeration{500};
constexpr platform::Millis kOneTick{1000};  // the update's timer period
// 32769 bytes is one more than 0x8000, so the image covers the larger of the two checksum areas
// exercised in flash_test (0x6000 and 0x8000); only the first 0x6000 bytes reach the flash for the
// default chip.
constexpr std::size_t kUpdateImageSize = 32769;
constexpr uint8_t kImageFill = 0x3C;

class AgainstVirtualController : public ProtocolFixture {
  protected:
    // Whatever the caller set, the fixture's fake clock and the re-enumeration delay are written
    // into the config, so Sleep calls in a test move the controller's timers too. The result must
    // be kept in the controller field, so that TearDown can release it.
    std::unique_ptr<emulator::VirtualController> Plug(emulator::Config config = {}) {
        config.clock = clock;
        config.reEnumerationDelay = kReEnumeration;
        auto controller = std::make_unique<emulator::VirtualController>(config);
        sim->Attach(controller->Device());
        return controller;
    }

    // The selection step: reset, model, command path, large-report search.
    void SelectController(const emulator::VirtualController& controller,
                          const emulator::Config& config) {
        // As a helper that returns void, a failed ASSERT here ends only this helper and not the
        // test; the test then goes on and fails at its own checks.
        tovik->Reset();
        tovik->SetChipModel(config.chipId);
        ASSERT_TRUE(tovik->SetDevicePath(controller.PathOf(emulator::InterfaceRole::Command)));
        ASSERT_TRUE(tovik->FindLargeReportInterfaces(config.vendorId, config.productId));
    }

    // The update's image: 0x3C fill, the carried firmware at the start, the checksum.
    std::vector<uint8_t> UpdateImage() {
        std::vector<uint8_t> image(kUpdateImageSize, kImageFill);
        // The carried firmware overwrites the 0x3C fill from the first byte, and the bytes after
        // it keep the fill.
        std::span<const uint8_t> fw = firmware::EmbeddedFirmware();
        std::copy(fw.begin(), fw.end(), image.begin());
        // With no marker, only the checksum byte near the end of the chip's area is written, as
        // ApplyImageChecksumTest shows; the chip model comes from SelectController, so this must
        // run after the selection.
        EXPECT_TRUE(tovik->ApplyImageChecksum(image, false));
        return image;
    }

    // Release comes first, so that a transfer held by HangNext can finish before the fixture
    // cleans up.
    void TearDown() override {
        if (controller)
            controller->Release();
        ProtocolFixture::TearDown();
        // The controller is destroyed only after the fixture's own teardown, so the device
        // attached to sim stays alive while the fixture cleans up.
        controller.reset();
    }

    // Stays null in a test that never calls Plug; TearDown checks this before releasing.
    std::unique_ptr<emulator::VirtualController> controller;
};

TEST_F(AgainstVirtualController, TheSelectionFindsTheLargeReportInterfaceAndTheVersion) {
    emulator::Config config;
    config.firmwareVersion = 0x15;
    controller = Plug(config);
    SelectController(*controller, config);

    // Exactly one large-report interface is found, and it is the controller's own.
    EXPECT_EQ(TovikFields::LargeReportCount(*tovik), 1);
    EXPECT_EQ(tovik->LargeReportPathAt(0),
              controller->PathOf(emulator::InterfaceRole::LargeReport));
    int flag = 0;
    int version = 0;
    EXPECT_TRUE(tovik->ReadFirmwareVersion(flag, version));
    EXPECT_EQ(version, 0x15);
    EXPECT_EQ(tovik->QueryFirmwareVersion(), 0x15);
    // ReadFirmwareVersion and QueryFirmwareVersion each send one version query, so the log holds
    // two.
    auto queries = controller->Log().Commands(protocol::kCmdControl, protocol::kSubFirmwareVersion);
    EXPECT_EQ(queries.size(), 2u);
}

TEST_F(AgainstVirtualController, ABusyDeviceIsAskedAgain) {
    emulator::Config config;
    controller = Plug(config);
    SelectController(*controller, config);
    // The controller answers busy to the next two queries, so QueryFirmwareVersion has to ask
    // three times before it gets the version: 2 busy answers plus 1 real one.
    controller->BusyFor(2);
    EXPECT_EQ(tovik->QueryFirmwareVersion(), config.firmwareVersion);
    EXPECT_EQ(
        controller->Log().Commands(protocol::kCmdControl, protocol::kSubFirmwareVersion).size(),
        3u);
}

TEST_F(AgainstVirtualController, TheBootRequestBringsTheDeviceIntoBootMode) {
    emulator::Config config;
    controller = Plug(config);
    SelectController(*controller, config);
    ASSERT_EQ(controller->CurrentMode(), Mode::Application);

    EXPECT_FALSE(tovik->IsInBootMode());  // the application answers that it runs
    EXPECT_TRUE(tovik->SendBootRequest());
    clock->Sleep(kOneTick);  // the first boot-mode check comes a second later

    EXPECT_TRUE(tovik->IsInBootMode());
    EXPECT_EQ(controller->CurrentMode(), Mode::BootLoader);
    // Entering the boot loader erases the flash exactly once.
    EXPECT_EQ(controller->Flash().erases, 1);
}

TEST_F(AgainstVirtualController, BootModeIsNotReportedWhileTheDeviceIsOffTheBus) {
    emulator::Config config;
    controller = Plug(config);
    SelectController(*controller, config);
    ASSERT_TRUE(tovik->SendBootRequest());
    // Before the 500 ms delay has passed, the check finds no large-report interface, and that
    // counts as not in boot mode.
    EXPECT_FALSE(tovik->IsInBootMode());  // still re-enumerating: no large-report interface
    clock->Sleep(kReEnumeration);
    EXPECT_TRUE(tovik->IsInBootMode());
}

TEST_F(AgainstVirtualController, TheWholeUpdateWritesTheImageThatRunsAfterTheRestart) {
    emulator::Config config;
    controller = Plug(config);
    SelectController(*controller, config);
    const std::vector<uint8_t> image = UpdateImage();
    // Sector count for the default chip; 12 sectors give the 0x6000 bytes compared at the end.
    const int sectors = protocol::ImageSectorCount(tovik->Chip());
    ASSERT_EQ(sectors, 12);

    ASSERT_TRUE(tovik->SendBootRequest());
    clock->Sleep(kOneTick);
    ASSERT_TRUE(tovik->IsInBootMode());
    ASSERT_TRUE(tovik->SendWriteStart());
    // Each sector is confirmed by a status read before the next is sent; with the default config,
    // the first read already reports done.
    for (int s = 0; s < sectors; ++s) {
        std::span<const uint8_t> data(image.data() + s * protocol::kSectorSize,
                                      protocol::kSectorSize);
        ASSERT_TRUE(tovik->WriteSector(s, data)) << "sector " << s;
        uint8_t status = 0;
        ASSERT_TRUE(tovik->ReadWriteStatus(status)) << "sector " << s;
        EXPECT_EQ(status, protocol::kStatusDone);
    }
    // Write end is counted once by the flash model before the restart is sent.
    EXPECT_TRUE(tovik->SendControlCommand(protocol::kWriteEnd));
    EXPECT_EQ(controller->Flash().writeEnds, 1);
    EXPECT_TRUE(tovik->SendControlCommand(protocol::kRestart));
    // One tick after the restart, the controller runs the application again.
    clock->Sleep(kOneTick);

    EXPECT_EQ(controller->CurrentMode(), Mode::Application);
    emulator::FlashState flash = controller->Flash();
    ASSERT_EQ(flash.image.size(), 0x6000u);
    // The flash holds the first 0x6000 bytes of the image, including the checksum byte that
    // UpdateImage applied.
    EXPECT_TRUE(std::equal(flash.image.begin(), flash.image.end(), image.begin()));
    EXPECT_TRUE(std::all_of(flash.writtenSectors.begin(), flash.writtenSectors.end(),
                            [](bool w) { return w; }));
    // The emulator's own check accepts the written image, so the checksum applied by
    // ApplyImageChecksum matches what the controller checks.
    EXPECT_TRUE(flash.check.Runnable());
    EXPECT_EQ(flash.sectorsRefused, 0);
}

TEST_F(AgainstVirtualController, ABusySectorStatusCarriesTheEchoAndEndsDone) {
    emulator::Config config;
    config.startInBootLoader = true;
    // The controller answers busy to the first two status polls of a sector and done to the third.
    config.sectorBusyPolls = 2;
    controller = Plug(config);
    SelectController(*controller, config);
    ASSERT_TRUE(tovik->IsInBootMode());
    ASSERT_TRUE(tovik->SendWriteStart());
    const std::vector<uint8_t> image = UpdateImage();

    ASSERT_TRUE(tovik->WriteSector(0, std::span<const uint8_t>(image.data(), 2048)));
    std::vector<uint8_t> statuses;
    for (int poll = 0; poll < 3; ++poll) {
        uint8_t status = 0;
        ASSERT_TRUE(tovik->ReadWriteStatus(status));
        statuses.push_back(status);
    }
    // Each busy answer still carries a matching sector echo, so all three reads succeed: two 0xB1
    // answers and then 0xB0.
    EXPECT_EQ(statuses, Bytes({0xB1, 0xB1, 0xB0}));
}

TEST_F(AgainstVirtualController, AWrongChecksumEchoFailsTheStatusRead) {
    emulator::Config config;
    config.startInBootLoader = true;
    controller = Plug(config);
    SelectController(*controller, config);
    ASSERT_TRUE(tovik->SendWriteStart());
    const std::vector<uint8_t> image = UpdateImage();
    ASSERT_TRUE(tovik->WriteSector(0, std::span<const uint8_t>(image.data(), 2048)));
    // Only the next status answer carries a wrong checksum echo; later answers echo the right one.
    controller->WrongChecksumEcho();
    uint8_t status = 0;
    EXPECT_FALSE(tovik->ReadWriteStatus(status));
    EXPECT_TRUE(tovik->ReadWriteStatus(status));  // the next read echoes right
}

TEST_F(AgainstVirtualController, AHungSectorWriteFailsAfterTenSeconds) {
    emulator::Config config;
    config.startInBootLoader = true;
    controller = Plug(config);
    SelectController(*controller, config);
    ASSERT_TRUE(tovik->SendWriteStart());
    const std::vector<uint8_t> image = UpdateImage();
    // The next large-report set transfer, which carries the sector, hangs until Release.
    controller->HangNext(TransferKind::LargeSet);
    const platform::Millis start = Now();

    EXPECT_FALSE(tovik->WriteSector(0, std::span<const uint8_t>(image.data(), 2048)));

    // WriteSector gives up after exactly 10000 ms of fake time.
    EXPECT_EQ(Now() - start, platform::Millis(10000));
    EXPECT_TRUE(tovik->SendControlCommand(protocol::kWriteEnd));  // as the update does then
    controller->Release();
    // The hung transfer is let go and its worker is waited for, so nothing is still running when
    // the test ends.
    platform::WaitForWorkers();
}

TEST_F(AgainstVirtualController, TheBootLoadersOwnIdNeedsNoQuery) {
    emulator::Config config;
    // Chip 0x3300 is the boot loader's own id.
    config.chipId = 0x3300;
    config.startInBootLoader = true;
    controller = Plug(config);
    SelectController(*controller, config);
    // The log is cleared after the selection, so only traffic from IsInBootMode is counted.
    controller->Log().Clear();
    EXPECT_TRUE(tovik->IsInBootMode());
    EXPECT_TRUE(controller->Log().All().empty());
}

}  // namespace
}  // namespace protocol_test
