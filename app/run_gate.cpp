#include "app/run_gate.h"

#include <algorithm>

#include "app/resources/control_ids.h"
#include "app/timer_ids.h"
#include "console/command_console.h"
#include "console/feature_reports.h"

namespace {

namespace ids = control_ids;

constexpr int kRunTimers[] = {
    timer_ids::kBurnStep, timer_ids::kVerifyStep,  timer_ids::kReadStep, timer_ids::kSystemReset,
    timer_ids::kBootWait, timer_ids::kSectorWrite, timer_ids::kFinish,   timer_ids::kUsbInfoStep,
};

// Commands that start a run or change the device that a run works on.
constexpr int kRunStarters[] = {
    ids::kDeviceList,         ids::kRescanButton,       ids::kStartUpdateButton,
    ids::kDfuUpdateButton,    ids::kDebugUpdateButton,  ids::kSromUpdateButton,
    ids::kRfTestUpdateButton, ids::kRfSromUpdateButton, ids::kBurnButton,
    ids::kVerifyButton,       ids::kSaveEepromButton,   ids::kTovikSaveButton,
    ids::kEraseButton,        ids::kQuickEraseButton,   ids::kWriteUsbButton,
    ids::kMouseCommandButton,
};

// Every control whose command reaches the controller: the run starters and the single commands.
constexpr int kDeviceCommands[] = {
    ids::kDeviceList,
    ids::kRescanButton,
    ids::kStartUpdateButton,
    ids::kDfuUpdateButton,
    ids::kDebugUpdateButton,
    ids::kSromUpdateButton,
    ids::kRfTestUpdateButton,
    ids::kRfSromUpdateButton,
    ids::kBurnButton,
    ids::kVerifyButton,
    ids::kSaveEepromButton,
    ids::kTovikSaveButton,
    ids::kEraseButton,
    ids::kQuickEraseButton,
    ids::kWriteUsbButton,
    ids::kMouseCommandButton,
    ids::kFirmwareVersionButton,
    ids::kMemoryReadNextButton,
    ids::kMemoryWriteButton,
    ids::kMemoryWriteNextButton,
    ids::kSensorReadButton,
    ids::kSensorReadNextButton,
    ids::kSensorWriteButton,
    ids::kSensorWriteNextButton,
    ids::kFeatureInButton,
    ids::kFeatureOutButton,
    ids::kMacroToDeviceButton,
    ids::kMacroFromDeviceButton,
};

struct OverwriteQuestionEntry {
    int commandId;
    std::u16string_view question;
    // For a command whose effect depends on what the window shows (the console's command list
    // and frame-byte boxes): whether the question applies now. Null: always.
    bool (*applies)(const platform::ui::Dialog& dialog) = nullptr;
};

constexpr OverwriteQuestionEntry kOverwriteQuestions[] = {
    {ids::kStartUpdateButton,
     u"Start Update clears the code flash of the selected controller and writes the firmware "
     u"that this program carries into it."},
    {ids::kDfuUpdateButton,
     u"更新DFU writes the boot loader of the chosen .Bin file into the boot-loader area (8 KiB, "
     u"sectors 0 to 3) of the selected controller."},
    {ids::kDebugUpdateButton,
     u"更新韌體(DBG) clears the code flash of the selected controller and writes the firmware "
     u"that this program carries into it, showing every status."},
    {ids::kSromUpdateButton,
     u"更新SROM writes the bytes of the chosen text file into flash sectors 61 and 62 (the "
     u"sensor SROM) of the controller in use."},
    {ids::kRfTestUpdateButton,
     u"更新RF測試 writes the chosen .Bin file into flash sectors 53 to 62 (the RF test image) "
     u"of the controller in use."},
    {ids::kRfSromUpdateButton,
     u"更新RF-SROM writes the bytes of the chosen text file into flash sectors 59 and 60 (the "
     u"RF SROM) of the controller in use."},
    {ids::kBurnButton,
     u"燒錄 writes the records of the chosen .Dat file into the EEPROM of the selected "
     u"controller."},
    {ids::kEraseButton,
     u"清除 writes 0xFF into the EEPROM of the selected controller, from the start address to "
     u"the end address."},
    {ids::kQuickEraseButton,
     u"簡易清除 writes 0xFF into the EEPROM of the selected controller at every address of the "
     u"last burn."},
    {ids::kWriteUsbButton,
     u"寫入USB writes the vendor id, product id, manufacturer and product shown into the USB "
     u"identity of the selected controller's EEPROM (addresses 26 to 127)."},
    {ids::kMacroToDeviceButton,
     u"寫入巨集檔至滑鼠 writes the macro of the chosen .Mac file over the macro slot that box "
     u"巨集: names, in the selected controller."},
    {ids::kMouseCommandButton,
     u"重設系統參數值 writes the system parameter values into the EEPROM of the selected "
     u"controller (addresses 0x80 to 0xAD; 0x80 to 0xA7 below chip 0x2300).",
     console::ChosenCommandResetsSystemParameters},
    {ids::kMouseCommandButton,
     u"This command makes the selected controller reset its configuration, personal statistics "
     u"or usage record in its EEPROM (重設組態, 重設個人化統計, 重設裝置使用紀錄).",
     console::ChosenCommandResetsRecords},
    {ids::kMouseCommandButton,
     u"進入軔體更新模式 with 0x10 in byte 3 is the boot request: it clears the code flash of the "
     u"selected controller, which then runs its boot loader until new firmware is written.",
     console::ChosenCommandIsBootRequest},
    {ids::kFeatureOutButton,
     u"FeatureOut of report 0x04 writes the report text over the script slot chosen with "
     u"設定寫入劇本 in the selected controller.",
     console::ChosenFeatureOutWritesScriptSlot},
    {ids::kFeatureOutButton,
     u"FeatureOut of report 0x05 or 0x06 writes the report text over the configuration slot "
     u"chosen with 設定寫入組態 in the selected controller.",
     console::ChosenFeatureOutWritesConfigurationSlot},
    {ids::kFeatureOutButton,
     u"FeatureOut of report 0x0A writes the report text as a whole flash sector, the one that box "
     u"1045 names, of the selected controller (sectors 61 and 62 hold the sensor SROM).",
     console::ChosenFeatureOutWritesOneSector},
    {ids::kFeatureOutButton,
     u"FeatureOut of report 0x0A with slot 255 sends the report text as sectors 0 to 15 of the "
     u"selected controller's code flash.",
     console::ChosenFeatureOutWritesEverySector},
};

// What a stop leaves behind, for the runs that write the controller's EEPROM; the flash runs
// tell their own (FirmwareUpdate::StopQuestion).
struct StopQuestionEntry {
    int timerId;
    std::u16string_view question;
};

constexpr StopQuestionEntry kEepromStopQuestions[] = {
    {timer_ids::kBurnStep,
     u"The EEPROM of the controller is being written (燒錄, 清除 or 簡易清除). If the window "
     u"closes now, the EEPROM keeps the bytes written so far and the old bytes after them."},
    {timer_ids::kUsbInfoStep,
     u"The USB identity is being written into the controller's EEPROM (寫入USB). If the window "
     u"closes now, the EEPROM may hold a vendor id, product id or name that is half old, half "
     u"new, and the controller may not be found again under either."},
    {timer_ids::kSystemReset,
     u"The system parameter values are being written into the controller's EEPROM "
     u"(重設系統參數值). If the window closes now, only part of them are reset."},
};

bool Contains(std::span<const int> ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

RunGate::RunGate(platform::ui::Dialog& dialog, const ProgramMode& mode)
    : dialog_(dialog), mode_(mode) {}

std::span<const int> RunGate::RunTimers() {
    return kRunTimers;
}

std::span<const int> RunGate::RunStarters() {
    return kRunStarters;
}

std::span<const int> RunGate::DeviceCommands() {
    return kDeviceCommands;
}

std::u16string_view RunGate::OverwriteQuestion(int commandId, const platform::ui::Dialog& dialog) {
    for (const auto& entry : kOverwriteQuestions) {
        if (entry.commandId == commandId && (!entry.applies || entry.applies(dialog)))
            return entry.question;
    }
    return {};
}

std::u16string_view RunGate::EepromStopQuestion() const {
    for (const auto& entry : kEepromStopQuestions) {
        if (dialog_.IsTimerActive(entry.timerId))
            return entry.question;
    }
    return {};
}

bool RunGate::RunActive() const {
    return RunActive(std::nullopt);
}

bool RunGate::RunActive(std::optional<int> endingStep) const {
    return std::any_of(std::begin(kRunTimers), std::end(kRunTimers), [&](int id) {
        return id == endingStep ? dialog_.IsTimerSet(id) : dialog_.IsTimerActive(id);
    });
}

bool RunGate::Admits(int commandId) {
    if (RunActive() && Contains(kDeviceCommands, commandId))
        return false;
    const std::u16string_view question = OverwriteQuestion(commandId, dialog_);
    if (question.empty())
        return true;
    return ConfirmOverwrite(mode_, dialog_, question);
}

void RunGate::Update(std::optional<int> endingStep) {
    const bool active = RunActive(endingStep);
    if (active == locked_)
        return;
    locked_ = active;
    if (active)
        dialog_.LockItems(kDeviceCommands);
    else
        dialog_.UnlockItems();
}
