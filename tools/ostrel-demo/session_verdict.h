// The demo's verdict on an engineering session that a user drove: when the window closes, the
// controller must be present, run its application with an image that passes its check, have no
// boot-loader update left open, and every kind of write that the program reported failed or
// stopped must have been done again since. Boxes of the user's input (a field out of range, an
// empty slot) are no failure: nothing was written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/virtual_controller.h"

namespace demo {

// What a write run wrote when a box tells of its end.
enum class WriteTarget { Flash, Eeprom, UsbIdentity, SingleByte, Macro, Command };

// The controller as the window leaves it.
struct ControllerEndState {
    bool present = false;
    emulator::Mode mode = emulator::Mode::Application;
    uint16_t chipId = 0;
    bool imagePassesCheck = false;
    bool bootLoaderUpdateOpen = false;  // a boot-loader update started and not ended
};

ControllerEndState EndStateOf(const emulator::VirtualController& controller);

class SessionVerdict {
  public:
    // Every box the program showed, in order (the program's own text, before translation).
    void OnBox(std::u16string_view text);

    // Nothing when the session left the controller right; otherwise the reason.
    std::optional<std::string> Judge(const ControllerEndState& state) const;

  private:
    // For each kind of write whose last end the program reported as failed or stopped: that box.
    std::map<WriteTarget, std::u16string> failedWrites_;
};

}  // namespace demo
