// What a command sent to the controller may change in its EEPROM, for the EEPROM cache of the
// protocol object (what the program knows each byte to hold, which lets a burn skip bytes). A
// command that changes bytes behind the cache must make the cache forget them, or the next burn
// skips bytes that no longer hold what it believes.
#pragma once

#include <cstdint>
#include <span>

#include "eeprom/eeprom_bytes.h"

namespace console {

// Forgets in the cache what a command frame (bytes 1 to n of the command report, n at least 3)
// may change: an EEPROM byte write (DE lo hi value) its byte, or every byte when the address lies
// outside the cache; an EEPROM read, a sensor register command and the control commands that
// leave the EEPROM alone nothing; every other frame (the resets C4 0A, a command the program does
// not know) the whole cache. Called before the frame goes out.
void ForgetWhatFrameMayChange(eeprom::EepromBytes& bytes, std::span<const uint8_t> frame);

// Forgets every byte of the cache.
void ForgetEepromContents(eeprom::EepromBytes& bytes);

}  // namespace console
