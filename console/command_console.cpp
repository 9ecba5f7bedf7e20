#include "console/command_console.h"

#include <optional>
#include <string>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/timer_ids.h"
#include "console/command_constants.h"
#include "console/console_channel.h"
#include "console/eeprom_effects.h"
#include "console/frame_boxes.h"
#include "platform/text.h"

namespace console {
namespace {

namespace ids = control_ids;
using platform::ui::Notification;

constexpr int kSelectedCharsEnd = 4;  // a focused box gets characters 0 to 4 selected
constexpr std::u16string_view kAnswerSeparator = u", ";
constexpr std::size_t kHexPrefixLength = 2;

// The index chosen in the command list, when it names a row.
std::optional<int> ChosenIndex(const platform::ui::Dialog& dialog) {
    const int index = dialog.ComboSelection(ids::kCommandList);
    if (index < 0 || index >= kCommandCount)
        return std::nullopt;
    return index;
}

bool IsControl(const CommandBytes& bytes, uint8_t sub) {
    return bytes[0] == protocol::kCmdControl && bytes[1] == sub;
}

// The box that the row's bytes point at after the row was chosen; 0: the focus stays.
int RowFocusBox(const CommandBytes& bytes) {
    if (bytes[0] != protocol::kCmdControl)
        return 0;
    const uint8_t sub = bytes[1];
    if (sub == kSubLed)
        return bytes[2] == kLedAll ? ids::kFrameByte4 : ids::kFrameByte3;
    if (sub == kSubProfile || sub == kSubReset || sub == kSubScriptSelect ||
        sub == kSubConfigSelect)
        return ids::kFrameByte3;
    return 0;
}

// The box that takes the focus after the row was chosen; 0: the focus stays. The row's box
// often holds a byte of the row itself (the LED rows' byte 3, the script rows' byte 3), which
// the command takes from the row, not from the box: in the engineering mode the focus goes to
// the first box whose byte is sent as typed, the one after the row's bytes.
int FocusBoxFor(const CommandBytes& bytes, int fixedCount, bool engineering) {
    const int box = RowFocusBox(bytes);
    if (box == 0 || !engineering)
        return box;
    if (fixedCount < 1 || fixedCount >= kCommandBytes)
        return 0;
    return FrameByteBox(fixedCount + 1);
}

// What is asked first in the engineering mode, by the command chosen now.
constexpr std::u16string_view kSystemResetQuestion =
    u"重設系統參數值: 將系統參數值寫入所選控制器的 EEPROM (位址 0x80 "
    u"至 0xAD; 晶片 0x2300 以下為 0x80 至 0xA7).";
constexpr std::u16string_view kRecordResetQuestion =
    u"此命令使所選控制器重設其 EEPROM 中的組態, 個人化統計或使用紀錄 (重設組態,"
    u" 重設個人化統計, 重設裝置使用紀錄).";
constexpr std::u16string_view kBootRequestQuestion =
    u"進入軔體更新模式 (位元組 3 為 0x10) 是 Boot 請求: 它會清除所選控制器的 "
    u"Code Flash, 控制器將執行 Bootloader 直到寫入新韌體.";
// What closing the window during the system-parameter reset leaves behind.
constexpr std::u16string_view kResetStopQuestion =
    u"正在將系統參數值寫入控制器的 EEPROM (重設系統參數值). 若現在關閉視窗, 只有部分參數"
    u"被重設.";

std::u16string_view MouseCommandQuestion(const platform::ui::Dialog& dialog) {
    if (ChosenCommandResetsSystemParameters(dialog))
        return kSystemResetQuestion;
    if (ChosenCommandResetsRecords(dialog))
        return kRecordResetQuestion;
    if (ChosenCommandIsBootRequest(dialog))
        return kBootRequestQuestion;
    return {};
}

}  // namespace

CommandConsole::CommandConsole(MainWindowContext& context) : context_(context) {}

void CommandConsole::Register(platform::ui::CommandTable& commands,
                              platform::ui::TimerTable& timers) {
    commands.Add(ids::kCommandList, Notification::SelectionChange,
                 [this] { OnCommandSelChange(); });
    commands.Add(ids::kMouseCommandButton, Notification::Clicked, [this] { OnMouseCommand(); },
                 {.reachesDevice = true, .overwriteQuestion = MouseCommandQuestion});
    timers.Add(timer_ids::kSystemReset, [this] { StepSystemReset(); },
               {.run = true, .stopQuestion = [] { return std::u16string(kResetStopQuestion); }});
}

void CommandConsole::FillCommandList() {
    auto& dialog = context_.dialog;
    dialog.ComboReset(ids::kCommandList);
    for (const ConsoleCommand& command : ConsoleCommands()) {
        dialog.ComboAdd(ids::kCommandList, command.text);
    }
    dialog.ComboSelect(ids::kCommandList, 0);
}

void CommandConsole::OnCommandSelChange() {
    auto& dialog = context_.dialog;
    const std::optional<int> index = ChosenIndex(dialog);
    if (!index)
        return;
    CommandBytes bytes{};
    const int fixedCount = MapConsoleCommand(*index, bytes);
    SelectRawFrame(dialog);
    for (int position = 1; position <= kCommandBytes; ++position) {
        WriteFrameByte(dialog, position, bytes[static_cast<std::size_t>(position - 1)]);
    }
    if (const int box = FocusBoxFor(bytes, fixedCount, context_.mode.engineering)) {
        dialog.FocusItem(box);
        dialog.SelectItemText(box, 0, kSelectedCharsEnd);
    }
}

void CommandConsole::OnMouseCommand() {
    auto& dialog = context_.dialog;
    const std::optional<int> index = ChosenIndex(dialog);
    if (!index) {
        ShowError(dialog, kCommandError);
        return;
    }
    CommandBytes bytes{};
    const int fixed = MapConsoleCommand(*index, bytes);
    if (*index == kSystemResetIndex) {
        m_nResetStep = kResetPreparation;
        StepSystemReset();
        return;
    }
    // Byte 1 always comes from the table; the bytes after the fixed ones from their boxes.
    for (int position = fixed + 1; position <= kCommandBytes; ++position) {
        const std::optional<uint8_t> byte = ReadFrameByteChecked(dialog, position);
        if (!byte) {
            // A number one byte cannot carry would go out as another byte than typed.
            ShowError(dialog, kCommandError);
            return;
        }
        bytes[static_cast<std::size_t>(position - 1)] = *byte;
    }
    if (IsControl(bytes, kSubVersion)) {
        RunVersionQuery(bytes[2]);
        return;
    }
    if (IsControl(bytes, kSubScriptSelect))
        m_nScriptNumber = bytes[2];
    if (IsControl(bytes, kSubConfigSelect)) {
        m_nConfigNumber = bytes[2];
        ShowPlainMessage(dialog, platform::DecimalText(bytes[2]));
    }
    // The resets make the controller change EEPROM contents the cache can't follow.
    ForgetWhatFrameMayChange(context_.eeprom, bytes);
    if (!context_.tovik.SendCommand(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4])) {
        ShowError(dialog, kCommandFailed);
        return;
    }
    if (IsControl(bytes, kSubObservation)) {
        ShowObservationPoint();
        return;
    }
    ShowInformation(dialog, kCommandDone);
}

void CommandConsole::RunVersionQuery(uint8_t which) {
    auto& dialog = context_.dialog;
    auto& tovik = context_.tovik;
    if (which == kVersionFirmware) {
        int flag = 0;
        int version = 0;
        if (!tovik.ReadFirmwareVersion(flag, version)) {
            ShowError(dialog, kCommandUnsupported);
            return;
        }
        std::u16string text(kFirmwareVersionText);
        text += platform::DecimalText(flag) + u"." + platform::DecimalText(version);
        ShowInformation(dialog, text);
        return;
    }
    std::u16string sram;
    if (which != kVersionSensorSram || !ConsoleChannel(tovik).GetSensorSramVersion(sram)) {
        ShowError(dialog, kCommandUnsupported);
        return;
    }
    ShowInformation(dialog, std::u16string(kSramVersionText) + sram);
}

void CommandConsole::ShowObservationPoint() {
    std::array<int, protocol::kCommandReportSize> answer{};
    if (!ConsoleChannel(context_.tovik).ReadAnswer(answer) ||
        answer[protocol::kStatusByte] != kStatusObservation)
        return;
    std::u16string text;
    for (std::size_t i = 0; i < kObservationBytes; ++i) {
        if (i > 0)
            text += kAnswerSeparator;
        text += platform::HexDigits(static_cast<uint32_t>(answer[kObservationFirstByte + i]));
    }
    ShowInformation(context_.dialog, text);
}

void CommandConsole::ForgetEepromContents() {
    console::ForgetEepromContents(context_.eeprom);
}

bool ChosenCommandResetsSystemParameters(const platform::ui::Dialog& dialog) {
    return ChosenIndex(dialog) == kSystemResetIndex;
}

bool ChosenCommandResetsRecords(const platform::ui::Dialog& dialog) {
    const std::optional<int> index = ChosenIndex(dialog);
    if (!index)
        return false;
    CommandBytes bytes{};
    MapConsoleCommand(*index, bytes);
    return IsControl(bytes, kSubReset);
}

bool ChosenCommandIsBootRequest(const platform::ui::Dialog& dialog) {
    return ChosenIndex(dialog) == kEnterUpdateModeIndex &&
           ReadFrameByteChecked(dialog, 3) == kBootRequestArgument;
}

}  // namespace console
