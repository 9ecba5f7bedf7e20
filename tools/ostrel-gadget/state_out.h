// What the controller holds, written into a folder for a test to compare byte for byte: its
// EEPROM, its sensor registers, its flash image area and the macro slots it was given, and a
// few counts of what reached it. The counts file is written last, so a reader that waits for it
// finds the others complete.
//
//   FOLDER/eeprom.bin      the whole EEPROM
//   FOLDER/sensors.bin     the 256 sensor registers
//   FOLDER/flash.bin       the application image area
//   FOLDER/macro-NNN.bin   the 2048-byte image of each slot that is not erased (NNN decimal)
//   FOLDER/transfers.txt   "command-sets N", "large-sets N", "erases N", ... one a line
#pragma once

#include <string>

#include "emulator/virtual_controller.h"

namespace gadget {

inline constexpr const char* kTransfersFile = "transfers.txt";

// The counts, one "name value" a line.
std::string TransferCounts(const emulator::VirtualController& controller);

// Writes the controller's state into `folder` (made when missing); false with `error` set when a
// file cannot be written.
bool WriteControllerState(const std::string& folder, const emulator::VirtualController& controller,
                          std::string& error);

}  // namespace gadget
