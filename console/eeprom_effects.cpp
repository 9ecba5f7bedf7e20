#include "console/eeprom_effects.h"

#include <algorithm>
#include <array>

#include "console/command_constants.h"
#include "eeprom/eeprom_constants.h"

namespace console {
namespace {

constexpr std::size_t kCodeIndex = 0;
constexpr std::size_t kAddressLowIndex = 1;  // of an EEPROM byte command
constexpr std::size_t kAddressHighIndex = 2;
constexpr std::size_t kSubIndex = 1;  // of a control command
constexpr std::size_t kFrameBytesRead = 3;

// Control sub-commands that leave the EEPROM as it is: put the EEPROM contents into effect,
// restart, stop the script, the LEDs, the boot control, the button test and write end, the
// profile, the version queries, the slot selections, the observation point and the boot-mode
// query. The resets (0x0A) and every sub-command not named here may change EEPROM bytes.
constexpr std::array<uint8_t, 12> kControlsLeavingEeprom = {
    kSubApplyEeprom,  kSubRestart,      kSubStopScript,  kSubLed,
    kSubBootControl,  kSubButtonTest,   kSubProfile,     kSubVersion,
    kSubScriptSelect, kSubConfigSelect, kSubObservation, kSubBootModeQuery,
};

bool LeavesEepromAlone(std::span<const uint8_t> frame) {
    const uint8_t code = frame[kCodeIndex];
    if (code == protocol::kCmdEepromRead || code == protocol::kCmdSensorRegister)
        return true;
    if (code != protocol::kCmdControl)
        return false;
    return std::find(kControlsLeavingEeprom.begin(), kControlsLeavingEeprom.end(),
                     frame[kSubIndex]) != kControlsLeavingEeprom.end();
}

}  // namespace

void ForgetEepromContents(eeprom::EepromBytes& bytes) {
    for (int address = 0; address < static_cast<int>(protocol::kEepromCacheEntries); ++address) {
        bytes.ForgetEepromByte(address);
    }
}

void ForgetWhatFrameMayChange(eeprom::EepromBytes& bytes, std::span<const uint8_t> frame) {
    if (frame.size() < kFrameBytesRead) {
        ForgetEepromContents(bytes);
        return;
    }
    if (frame[kCodeIndex] == protocol::kCmdEepromWrite) {
        const int address =
            frame[kAddressLowIndex] | (frame[kAddressHighIndex] << protocol::kBitsPerByte);
        // Bit 15 marks the same byte. A controller may take an address past the cache modulo its
        // size: then everything is forgotten.
        if ((address & ~protocol::kEepromDirectMark) >= protocol::kEepromAddressLimit) {
            ForgetEepromContents(bytes);
            return;
        }
        bytes.ForgetEepromByte(address);
        return;
    }
    if (!LeavesEepromAlone(frame))
        ForgetEepromContents(bytes);
}

}  // namespace console
