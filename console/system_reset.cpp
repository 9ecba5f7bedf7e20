// The system-parameter reset ("重設系統參數值"), one step per tick of timer 4100: the
// preparation command, 3 s later the first row of the chip's parameter table, then one row every
// 30 ms, and "命令執行OK!" after the last one. Each row is an EEPROM byte write whose answer
// confirms it; a row that was not confirmed ends the reset with a message that names its address.
#include "app_support/messages.h"
#include "app_support/timer_ids.h"
#include "console/command_console.h"
#include "console/command_constants.h"
#include "platform/text.h"

namespace console {
namespace {

constexpr uint8_t kUnusedByte = 0x00;

}  // namespace

void CommandConsole::StepSystemReset() {
    auto& dialog = context_.dialog;
    auto& tovik = context_.tovik;
    auto& bytes = context_.eeprom;
    dialog.KillTimer(timer_ids::kSystemReset);

    if (m_nResetStep == kResetPreparation) {
        // The controller may reset parameters of its own on this command.
        ForgetEepromContents();
        if (!tovik.SendCommand(protocol::kCmdControl, kSubReset, kResetPrepareArgument, kUnusedByte,
                               kUnusedByte)) {
            ShowError(dialog, kCommandFailed);
            return;
        }
        m_nResetStep = 0;
        dialog.SetTimer(timer_ids::kSystemReset, kResetPrepareWait);
        return;
    }

    // The table follows the chip in use at every step.
    const std::span<const SysParamRow> table = SysParamTableFor(tovik.Chip());
    if (m_nResetStep < 0 || static_cast<std::size_t>(m_nResetStep) >= table.size()) {
        ShowInformation(dialog, kCommandDone);
        return;
    }
    const SysParamRow row = table[static_cast<std::size_t>(m_nResetStep)];
    // The byte changes behind the cache: a later burn must not take it as written.
    bytes.ForgetEepromByte(row.address);
    // The row goes out as DE lo hi value 00, with no byte of an earlier answer left in the
    // report. The byte write polls the controller's answer: only an answer that names the
    // command and the address confirms the row.
    if (!bytes.WriteEepromByte(row.address, row.value, eeprom::EepromBytes::FrameTail::Zeroed)) {
        ShowError(dialog, std::u16string(kRowWriteError) + platform::HexText(row.address));
        return;
    }
    ++m_nResetStep;
    dialog.SetTimer(timer_ids::kSystemReset, kResetRowPeriod);
}

}  // namespace console
