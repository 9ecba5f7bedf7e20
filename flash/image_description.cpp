/*
 * Builds the ImageDescription values that the flash job runs on. Firmware images go through the
 * boot loader with a checksum, boot-loader images carry the chip's start and abort commands, and
 * file images get the sector base of their kind. Sector counts come from the described size, not
 * the buffer length.
 */
#include "flash/image_description.h"

#include <algorithm>

#include "protocol/chip_models.h"

namespace flash {
namespace {

constexpr int kSectorBytes = static_cast<int>(protocol::kSectorSize);

// Rounds up to whole sectors, and a negative size counts as zero: two sectors plus one byte give
// three.
int SectorsOf(int bytes) {
    return (std::max(bytes, 0) + kSectorBytes - 1) / kSectorBytes;
}

// Srom, and any kind not listed, uses the SROM base.
int SectorBaseOf(ImageKind kind) {
    switch (kind) {
        case ImageKind::RfTest:
            return kRfTestSectorBase;
        case ImageKind::RfSrom:
            return kRfSromSectorBase;
        default:
            return kSromSectorBase;
    }
}

}  // namespace

int ImageDescription::SectorCount() const {
    return SectorsOf(size);
}

// Returns false for boot-loader-area images and for sector 0, so the flash job takes a busy answer
// there as confirmed.
bool ImageDescription::WaitsWhileBusy(int sectorIndex) const {
    return size != kBootLoaderArea && sectorIndex != 0;
}

// The size is the chip's image area, not the vector's length. A debug image also has each status
// answer told.
ImageDescription FirmwareImageOf(uint16_t chipId, std::vector<uint8_t> image, bool debug) {
    ImageDescription description;
    description.kind = debug ? ImageKind::DebugFirmware : ImageKind::Firmware;
    description.image = std::move(image);
    description.size = protocol::ImageAreaSize(chipId);
    description.entersBootLoader = true;
    description.checksum = true;
    description.tellsStatusAnswers = debug;
    return description;
}

// Copies at most the buffer's size, so longer firmware is cut off and the rest keeps the fill
// byte.
ImageDescription FirmwareImage(uint16_t chipId, std::span<const uint8_t> firmware, bool debug) {
    std::vector<uint8_t> image(kFirmwareBufferBytes, kFirmwareFill);
    std::copy_n(firmware.begin(), std::min(firmware.size(), image.size()), image.begin());
    return FirmwareImageOf(chipId, std::move(image), debug);
}

ImageDescription BootLoaderImage(uint16_t chipId, std::vector<uint8_t> image) {
    ImageDescription description;
    description.kind = ImageKind::BootLoader;
    description.image = std::move(image);
    description.size = kBootLoaderArea;
    description.startCommand = protocol::DfuStartCommand(chipId);
    description.abortCommand = protocol::DfuAbortCommand(chipId);
    return description;
}

// An unknown kind becomes Srom. The size is the loaded byte count.
ImageDescription FileImage(ImageKind kind, std::vector<uint8_t> image, int loaded) {
    ImageDescription description;
    const bool fileKind =
        kind == ImageKind::Srom || kind == ImageKind::RfTest || kind == ImageKind::RfSrom;
    description.kind = fileKind ? kind : ImageKind::Srom;
    description.image = std::move(image);
    description.size = loaded;
    description.sectorBase = SectorBaseOf(description.kind);
    return description;
}

// Example: max sector 100 and base 90 give 11 writable sectors, so a 12-sector image returns 11.
std::optional<int> FirstUnwritableSector(uint16_t chipId, const ImageDescription& description) {
    const int writable =
        std::max(0, protocol::MaxSectorNumber(chipId) - description.sectorBase + 1);
    if (description.SectorCount() <= writable)
        return std::nullopt;
    return writable;
}

}  // namespace flash
