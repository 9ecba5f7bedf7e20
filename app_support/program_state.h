// State that several parts of the main window share, in one place, owned by the main window and
// passed to the parts by reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app_support/program_mode.h"
#include "eeprom/eeprom_bytes.h"
#include "imagefiles/image_records.h"
#include "ostrel/hid_client.h"
#include "platform/ui/dialog.h"
#include "platform/ui/routing.h"
#include "protocol/ic_tovik.h"

// Program-wide buffers that live from start to exit.
struct ProgramState {
    // The image buffer of a flash run; empty when no run has created one.
    std::vector<uint8_t> UpdateImage;
    // The flash image area that the run writes (0x6000 or 0x8000 bytes).
    int UpdateImageSize = 0;
    // The record lists, byte images and path of the file tools.
    imagefiles::ImageFileState Files;
};

// What every part of the main window works with.
struct MainWindowContext {
    platform::ui::Dialog& dialog;
    CHidClient& deviceTable;
    protocol::CIcTovik& tovik;
    // The EEPROM byte access on tovik's channel, with what is known of the device's EEPROM.
    eeprom::EepromBytes& eeprom;
    ProgramState& program;
    // Index of the device-table entry that a run works on.
    int& selectedDevice;
    // The plain updater or the engineering mode.
    const ProgramMode& mode;
};

// The controller a run works on, as the device list names it ("[0]: ..."), for the questions and
// messages that name it; "(無)" when the list has no line for it.
std::u16string RunDeviceName(const MainWindowContext& context);
