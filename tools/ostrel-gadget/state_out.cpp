/*
 * Gathers the controller's EEPROM, sensor registers, flash image, macro slots that are not erased,
 * and transfer counts into files under one folder, and stops at the first file that cannot be
 * written. TransferCounts turns the transfer log, the flash state and the re-enumeration count
 * into text, and WriteControllerState writes that text as the last file, in the same way as the
 * binary ones.
 */
#include "tools/ostrel-gadget/state_out.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace gadget {
namespace {

// Slots 0 to 255; each is named macro-000.bin to macro-255.bin.
constexpr int kSlots = 256;
// A slot in which every byte has this value gets no file.
constexpr uint8_t kErasedByte = 0xFF;

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
               std::string& error) {
    std::error_code cause;
    // On failure the cause is filled in, and its message is joined with the path into error.
    if (platform::WriteWholeFile(platform::FromUtf8(path.string()), bytes, &cause))
        return true;
    error = "cannot write " + path.string() + ": " + cause.message();
    return false;
}

// An empty image also counts as erased, because all_of is true over no bytes.
bool Erased(const std::vector<uint8_t>& image) {
    return std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == kErasedByte; });
}

}  // namespace

std::string TransferCounts(const emulator::VirtualController& controller) {
    using emulator::TransferKind;
    const emulator::TransferLog& log = controller.Log();
    const emulator::FlashState flash = controller.Flash();
    // Counts the sectors marked true; three marked sectors give "sectors-written 3".
    const auto written = std::count(flash.writtenSectors.begin(), flash.writtenSectors.end(), true);
    const std::pair<const char*, long long> counts[] = {
        {"command-sets", static_cast<long long>(log.Count(TransferKind::CommandSet))},
        {"command-gets", static_cast<long long>(log.Count(TransferKind::CommandGet))},
        {"large-sets", static_cast<long long>(log.Count(TransferKind::LargeSet))},
        {"large-gets", static_cast<long long>(log.Count(TransferKind::LargeGet))},
        {"erases", flash.erases},
        {"sectors-written", static_cast<long long>(written)},
        {"re-enumerations", controller.ReEnumerations()},
    };
    std::string text;
    // The lines follow the order of the array above.
    for (const auto& [name, value] : counts)
        text += std::string(name) + " " + std::to_string(value) + "\n";
    return text;
}

bool WriteControllerState(const std::string& folder, const emulator::VirtualController& controller,
                          std::string& error) {
    const std::filesystem::path dir(folder);
    std::error_code made;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(dir, made);
    if (made) {
        error = "cannot make " + folder + ": " + made.message();
        return false;
    }
    // Register addresses run from 0 to kSensorRegisterCount - 1, and each is cast to uint8_t for
    // the read.
    std::vector<uint8_t> sensors(emulator::kSensorRegisterCount);
    for (std::size_t r = 0; r < sensors.size(); ++r)
        sensors[r] = controller.SensorRegister(static_cast<uint8_t>(r));
    if (!WriteFile(dir / "eeprom.bin", controller.Eeprom(), error) ||
        !WriteFile(dir / "sensors.bin", sensors, error) ||
        !WriteFile(dir / "flash.bin", controller.Flash().image, error))
        return false;
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::vector<uint8_t> image = controller.Macro(static_cast<uint8_t>(slot));
        char name[32];
        std::snprintf(name, sizeof name, "macro-%03d.bin", slot);
        std::error_code ignored;
        // Removes any file left by an earlier write into the same folder, so a slot that has since
        // been erased leaves no stale file. Failure here is ignored.
        std::filesystem::remove(dir / name, ignored);
        if (!Erased(image) && !WriteFile(dir / name, image, error))
            return false;
    }
    const std::string counts = TransferCounts(controller);
    return WriteFile(dir / kTransfersFile,
                     std::span(reinterpret_cast<const uint8_t*>(counts.data()), counts.size()),
                     error);
}

}  // namespace gadget
