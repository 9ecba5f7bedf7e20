// The command console of the main window: the command list (1033) with its 25 predefined device
// commands, the frame-byte boxes that show and complete a command's bytes, "滑鼠命令" (1038) that
// sends it, and the system-parameter reset that rewrites a block of EEPROM bytes on timer 4100.
#pragma once

#include <string_view>

#include "app_support/program_state.h"
#include "console/command_table.h"

namespace console {

inline constexpr std::u16string_view kCommandError = u"命令錯誤!";
inline constexpr std::u16string_view kCommandUnsupported = u"不支援此命令!";
inline constexpr std::u16string_view kCommandFailed = u"命令無法執行!";
inline constexpr std::u16string_view kCommandDone = u"命令執行OK!";
inline constexpr std::u16string_view kFirmwareVersionText = u"軔體版本: v";
inline constexpr std::u16string_view kSramVersionText = u"感測器SRAM版本: ";
// A row of the system-parameter reset that the controller did not confirm, and its address.
inline constexpr std::u16string_view kRowWriteError = u"寫入此位址資料錯誤: ";

// The script and configuration numbers before any was chosen.
inline constexpr int kNoSlotChosen = 255;
// m_nResetStep before the preparation command.
inline constexpr int kResetPreparation = -1;

class CommandConsole {
  public:
    explicit CommandConsole(MainWindowContext& context);

    // Registers the list, "滑鼠命令" and timer 4100.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    // Puts the 25 commands into the list, index 0 selected. Runs once at start-up, before the
    // device list is refreshed.
    void FillCommandList();
    // Shows the bytes of the command chosen in the list and moves the focus to the first box the
    // command leaves open.
    void OnCommandSelChange();
    // Sends the command chosen, completed from the frame-byte boxes, and shows the outcome.
    void OnMouseCommand();
    // One step of the system-parameter reset: the preparation command, then one table row.
    void StepSystemReset();

    // The script number last chosen with "設定讀取劇本"/"設定寫入劇本" (255 before), and the
    // configuration number last chosen with "設定讀取組態"/"設定寫入組態". They live here alone:
    // the feature report console reads them here and sends their low bytes as the slot bytes of
    // reports 0x04 and 0x05/0x06.
    int ScriptNumber() const { return m_nScriptNumber; }
    int ConfigNumber() const { return m_nConfigNumber; }

  private:
    // Runs "取得軔體版本" or "取得SRAM Code 版本".
    void RunVersionQuery(uint8_t which);
    // Reads the observation point that the controller answers to command 0x0D.
    void ShowObservationPoint();
    // The controller resets EEPROM contents that the cache can't follow: it forgets every byte.
    void ForgetEepromContents();

    MainWindowContext& context_;
    int m_nResetStep = kResetPreparation;
    int m_nScriptNumber = kNoSlotChosen;
    int m_nConfigNumber = kNoSlotChosen;
};

// What the command chosen in the window would overwrite, for the confirmations of the
// engineering mode: "重設系統參數值" rewrites the system parameters in the EEPROM; "重設組態",
// "重設個人化統計" and "重設裝置使用紀錄" make the controller reset EEPROM contents; and
// "進入軔體更新模式" with 0x10 in box 3 is the boot request, which clears the code flash.
bool ChosenCommandResetsSystemParameters(const platform::ui::Dialog& dialog);
bool ChosenCommandResetsRecords(const platform::ui::Dialog& dialog);
bool ChosenCommandIsBootRequest(const platform::ui::Dialog& dialog);

}  // namespace console
