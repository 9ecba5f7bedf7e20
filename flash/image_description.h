// What a flash run writes: the image bytes, where its sectors go and what the run does before and
// after them. One description for each image the program can write into a controller's flash:
// the firmware it carries (also as the debug update, which tells every step), the boot loader, the
// sensor SROM, the RF test image and the RF SROM.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/protocol_constants.h"

namespace flash {

enum class ImageKind { Firmware, DebugFirmware, BootLoader, Srom, RfTest, RfSrom };

struct ImageDescription {
    ImageKind kind = ImageKind::Firmware;
    // The buffer the sectors are read from; a sector that does not lie whole inside it is not
    // written (the run fails there).
    std::vector<uint8_t> image;
    // Bytes the run writes; the run writes (size + 2047) / 2048 sectors.
    int size = 0;
    // Sector number of the image's first sector.
    int sectorBase = 0;
    // The application is asked to run its boot loader first, and the sectors follow once the boot
    // loader answers (the firmware updates).
    bool entersBootLoader = false;
    // The image checksum of the chip's image area is placed into the image before the sectors.
    bool checksum = false;
    // Sent before the first sector (the boot loader's start), and after a first sector the
    // interface did not take (its abort).
    std::optional<protocol::ControlBytes> startCommand;
    std::optional<protocol::ControlBytes> abortCommand;
    // Every status answer is told before it is judged (the debug update).
    bool tellsStatusAnswers = false;

    int SectorCount() const;
    // A busy status confirms a sector only after sector 0, except for an image of the boot
    // loader's area, which never waits for a busy status.
    bool WaitsWhileBusy(int sectorIndex) const;
};

// Bytes of the buffers the firmware updates write from: the largest image area of any chip and one
// byte more, filled with 0x3C behind the carried image.
inline constexpr int kFirmwareBufferBytes = 0x8000 + 1;
inline constexpr uint8_t kFirmwareFill = 0x3C;
// The boot loader's area: four sectors.
inline constexpr int kBootLoaderArea = 0x2000;
// The first sector number of the file images.
inline constexpr int kSromSectorBase = 61;
inline constexpr int kRfTestSectorBase = 53;
inline constexpr int kRfSromSectorBase = 59;

// The carried firmware for chip `chipId`: its image area of `firmware` in a buffer of
// kFirmwareBufferBytes (0x3C behind the firmware), written after the boot loader took over, with
// the image checksum. `debug`: every status answer is told.
ImageDescription FirmwareImage(uint16_t chipId, std::span<const uint8_t> firmware, bool debug);
// The firmware update of an image buffer the caller prepared (`image` holds the chip's area).
ImageDescription FirmwareImageOf(uint16_t chipId, std::vector<uint8_t> image, bool debug);
// A boot-loader image (the buffer of 0x2000 + 1 bytes): sectors 0 to 3, after the chip's DFU start,
// the DFU abort when the first sector is not taken.
ImageDescription BootLoaderImage(uint16_t chipId, std::vector<uint8_t> image);
// An SROM, RF test or RF SROM image of `loaded` bytes in `image`, written from its kind's sector
// base without any preparation of the device. Any other kind gives an SROM description.
ImageDescription FileImage(ImageKind kind, std::vector<uint8_t> image, int loaded);
// The index of the first sector of the image that would have a sector number the chip does not
// take; nothing when every sector has one.
std::optional<int> FirstUnwritableSector(uint16_t chipId, const ImageDescription& description);

}  // namespace flash
