/*
 * Judges an engineering session from two inputs. OnBox sees each box the program shows and keeps,
 * for each WriteTarget, the text of the last box that ended a write run of that kind in failure; a
 * later box reporting that kind done erases it. EndStateOf takes a snapshot of the virtual
 * controller when the window closes. Judge checks that snapshot and the kept failures in a fixed
 * order and returns only the first reason found. Boxes that match no entry of kRunEnds change
 * nothing.
 */
#include "tools/ostrel-demo/session_verdict.h"

#include <array>
#include <cstdio>

#include "app/firmware_update.h"
#include "console/command_console.h"
#include "console/macro_transfer.h"
#include "eeprom_tools/memory_editor.h"
#include "eeprom_tools/run_messages.h"
#include "eeprom_tools/usb_identity.h"
#include "platform/text.h"
#include "updater/flash_messages.h"

namespace demo {
namespace {

// A box starting with this text ends a flash write run as done.
constexpr std::u16string_view kFinished = u"Finished!";

// How a box that begins with `text` ends a write run.
struct RunEnd {
    std::u16string_view text;
    WriteTarget target;
    bool failed;
};

// The update and "更新DFU" share their texts: both write the code flash. The memory editor, the
// sensor registers and the console's rows share "寫入此位址資料錯誤: "; their successful writes
// end without a box, so a failed one stays failed. "命令無法執行!" ends a boot-loader update whose
// start the controller refused as well as a console command it could not carry out.
constexpr std::array kRunEnds = {
    RunEnd{updater::kCannotClearFlash, WriteTarget::Flash, true},
    RunEnd{updater::kWriteStartFailed, WriteTarget::Flash, true},
    RunEnd{updater::kCannotWriteSector, WriteTarget::Flash, true},
    RunEnd{updater::kNotRestarted, WriteTarget::Flash, true},
    RunEnd{kFinished, WriteTarget::Flash, false},
    RunEnd{eeprom::kBurnStartError, WriteTarget::Eeprom, true},
    RunEnd{eeprom::kBurnFailed, WriteTarget::Eeprom, true},
    RunEnd{eeprom::kBurnStopped, WriteTarget::Eeprom, true},
    RunEnd{eeprom::kEraseStartError, WriteTarget::Eeprom, true},
    RunEnd{eeprom::kEraseFailed, WriteTarget::Eeprom, true},
    RunEnd{eeprom::kEraseStopped, WriteTarget::Eeprom, true},
    RunEnd{eeprom::kBurnDone, WriteTarget::Eeprom, false},
    RunEnd{eeprom::kEraseDone, WriteTarget::Eeprom, false},
    RunEnd{eeprom::kUsbInfoWriteError, WriteTarget::UsbIdentity, true},
    RunEnd{eeprom::kUsbInfoDone, WriteTarget::UsbIdentity, false},
    RunEnd{eeprom::kByteWriteError, WriteTarget::SingleByte, true},
    RunEnd{eeprom::kByteWritten, WriteTarget::SingleByte, false},
    RunEnd{console::kMacroWriteFailed, WriteTarget::Macro, true},
    RunEnd{console::kMacroWritten, WriteTarget::Macro, false},
    RunEnd{kCommandFailed, WriteTarget::Command, true},
    RunEnd{console::kCommandDone, WriteTarget::Command, false},
};

// Lower-case hex with a prefix and no padding: a chip id of 0x3301 gives "0x3301".
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

ControllerEndState EndStateOf(const emulator::VirtualController& controller) {
    return ControllerEndState{
        .present = controller.Present(),
        .mode = controller.CurrentMode(),
        .chipId = controller.ReportedChipId(),
        .imagePassesCheck = controller.Flash().check.Runnable(),
        .bootLoaderUpdateOpen = controller.Console().bootLoaderUpdate,
    };
}

void SessionVerdict::OnBox(std::u16string_view text) {
    // Entries are tried in table order and matched by prefix, so a box with more text after a
    // listed message still matches. The first matching entry decides, and the loop stops there.
    for (const RunEnd& end : kRunEnds) {
        if (!text.starts_with(end.text))
            continue;
        // A failure overwrites an earlier failure of the same kind, and a success clears it, so
        // only the last end of each kind counts. For example, burn failed followed by burn done
        // leaves nothing kept for Eeprom.
        if (end.failed)
            failedWrites_[end.target] = std::u16string(text);
        else
            failedWrites_.erase(end.target);
        return;
    }
}

std::optional<std::string> SessionVerdict::Judge(const ControllerEndState& state) const {
    if (!state.present)
        return "the controller was not plugged in when the window closed";
    // The chip id appears only in this reason, where something other than the application runs.
    if (state.mode != emulator::Mode::Application)
        return "the controller does not run its application any more: its boot loader runs "
               "(chip id " +
               Hex(state.chipId) + ")";
    if (!state.imagePassesCheck)
        return "the controller's application image does not pass its check";
    if (state.bootLoaderUpdateOpen)
        return "a boot-loader update was started and not ended: the boot-loader area is left "
               "half-written";
    // The map is ordered by WriteTarget, so when several kinds failed, the box of the earliest
    // enumerator is quoted: an Eeprom failure is named before a Macro one.
    if (!failedWrites_.empty())
        return "a write was left failed or stopped, not done again: the program said \"" +
               platform::ToUtf8(failedWrites_.begin()->second) + "\"";
    return std::nullopt;
}

}  // namespace demo
