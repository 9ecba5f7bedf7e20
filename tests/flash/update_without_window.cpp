// Updates a virtual controller with the carried firmware through the flash job alone: no window,
// no dialog, no message text. Exits 0 when the job finished and the controller holds the image and
// runs it, 1 otherwise, with what happened on stderr.
#include <algorithm>
#include <cstdio>

#include "firmware/embedded_firmware.h"
#include "flash/image_description.h"
#include "tests/flash/flash_rig.h"

int main() {
    flash_test::FlashRig rig;
    emulator::Config config;
    config.chipId = 0x3301;
    emulator::VirtualController& controller = rig.Plug(config);
    if (!rig.Select()) {
        std::fprintf(stderr, "the controller could not be selected\n");
        return 1;
    }
    const flash::ImageDescription image =
        flash::FirmwareImage(config.chipId, firmware::EmbeddedFirmware(), false);
    const std::vector<uint8_t> written(image.image.begin(), image.image.begin() + image.size - 2);
    if (!rig.Run(image)) {
        std::fprintf(stderr, "the job did not end\n");
        return 1;
    }
    if (rig.last.outcome != flash::Outcome::Finished) {
        std::fprintf(stderr, "the job ended with outcome %d at sector %d\n",
                     static_cast<int>(rig.last.outcome), rig.last.sector);
        return 1;
    }
    const emulator::FlashState flash = controller.Flash();
    const bool same = flash.image.size() == static_cast<std::size_t>(image.size) &&
                      std::equal(written.begin(), written.end(), flash.image.begin());
    if (!same || !flash.check.Runnable() ||
        controller.CurrentMode() != emulator::Mode::Application) {
        std::fprintf(stderr, "the controller does not hold or run the image\n");
        return 1;
    }
    std::printf("updated %d sectors in %lld ms of virtual time\n", image.SectorCount(),
                static_cast<long long>(rig.clock->Now().count()));
    return 0;
}
