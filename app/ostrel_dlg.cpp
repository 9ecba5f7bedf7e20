#include "app/ostrel_dlg.h"

#include <utility>

#include "app/resources/dialog_102.h"
#include "app/resources/engineering_layout.h"
#include "app/resources/icon.h"
#include "app_support/control_ids.h"
#include "firmware/embedded_firmware.h"
#include "platform/text.h"

namespace {

// Why a button of the engineering window is disabled, in its tooltip.
constexpr std::u16string_view kRunningTip = u"執行中: 請等目前的工作結束";
constexpr std::u16string_view kNoControllerTip = u"沒有控制器: 請插上一個控制器";
constexpr std::u16string_view kNoRunTip = u"沒有執行中的工作";
constexpr std::u16string_view kNothingBurntTip = u"尚未燒錄: 沒有可清除的位址";
constexpr std::u16string_view kNoAnswerTip = u"控制器沒有回應";
constexpr std::u16string_view kNotForThisChipTip = u"這個控制器的晶片不支援這個功能";
// Which byte of the command report a frame box stands for; its number follows.
constexpr std::u16string_view kFrameByteTip = u"命令位元組 ";

const platform::ui::DialogTemplate& TemplateFor(const ProgramMode& mode) {
    return mode.engineering ? EngineeringDialogTemplate() : MainDialogTemplate();
}

// The log pane is the engineering window's alone.
std::shared_ptr<platform::BusLog> BusLogFor(const ProgramMode& mode) {
    return mode.engineering && mode.logPane ? std::make_shared<platform::BusLog>() : nullptr;
}

// The protocol object's bus: the process's, seen through the log when there is one.
std::shared_ptr<platform::HidBus> TovikBus(const std::shared_ptr<platform::BusLog>& log) {
    return log ? platform::MakeLoggingBus(platform::CurrentHidBus(), log)
               : platform::CurrentHidBus();
}

}  // namespace

COstrelDlg::COstrelDlg(platform::ui::Backend& backend, ProgramMode mode)
    : Dialog(TemplateFor(mode), backend),
      mode_(mode),
      busLog_(BusLogFor(mode_)),
      runs_(*this, mode_, commands_, timers_),
      tovik_(TovikBus(busLog_), platform::SharedCurrentClock()),
      context_{*this, deviceTable_, tovik_, eepromBytes_, program_, selectedDevice_, mode_},
      update_(context_, firmware::EmbeddedFirmware()),
      selection_(context_, update_),
      fileTools_(context_),
      imageUpdates_(context_, update_, fileTools_),
      eepromRuns_(context_, fileTools_.Files()),
      memoryEditor_(context_, MemoryEditorDataBox(mode_)),
      usbIdentity_(context_),
      commandConsole_(context_),
      featureReports_(context_, fileTools_.Files(), commandConsole_),
      macroTransfer_(context_),
      sensorRegisters_(context_) {
    // The device table's own messages ("Open failed", the table listing) show on this window.
    CHidClient::SetMessageHook(&COstrelDlg::ShowTableMessage, this);
    update_.Register(commands_, timers_);
    selection_.Register(commands_, timers_, readables_);
    fileTools_.Register(commands_, timers_);
    imageUpdates_.Register(commands_);
    eepromRuns_.Register(commands_, timers_);
    memoryEditor_.Register(commands_, timers_);
    usbIdentity_.Register(commands_, timers_);
    featureReports_.Register(commands_, timers_);
    macroTransfer_.Register(commands_, timers_);
    commandConsole_.Register(commands_, timers_);
    sensorRegisters_.Register(commands_, timers_);
    if (busLog_) {
        log_ = std::make_unique<EngineeringLog>(*this, fileTools_.Files(), busLog_);
        log_->Register(commands_, timers_);
    }
    // No EEPROM run yet: "停止" (engineering window) starts disabled.
    AddInitStep([this] { eepromRuns_.ShowRunEnded(); });
    if (mode_.engineering)
        AddInitStep([this] { NameFrameBoxes(); });
    // The command list is filled before the first refresh of the device list.
    AddInitStep([this] { commandConsole_.FillCommandList(); });
    AddInitStep([this] { selection_.RefreshDeviceList(); });
}

COstrelDlg::~COstrelDlg() {
    CHidClient::SetMessageHook(nullptr, nullptr);
}

void COstrelDlg::ShowTableMessage(void* context, const char16_t* text, const char16_t* caption) {
    auto* dialog = static_cast<COstrelDlg*>(context);
    platform::BoxRequest request;
    request.text = text != nullptr ? text : u"";
    request.caption = caption != nullptr ? caption : u"";
    request.buttons = platform::BoxButtons::Ok;
    dialog->Show(request);
}

void COstrelDlg::AddInitStep(std::function<void()> step) {
    if (step)
        initSteps_.push_back(std::move(step));
}

platform::BoxResult COstrelDlg::Show(const platform::BoxRequest& request) {
    if (log_)
        log_->AddBox(request);
    return Dialog::Show(request);
}

void COstrelDlg::AfterEvent() {
    if (log_)
        log_->Poll();
    if (mode_.engineering)
        UpdateToolTips();
}

std::u16string_view COstrelDlg::DisabledReason(int id) const {
    if (IsItemLocked(id))
        return kRunningTip;
    if (IsItemEnabled(id))
        return {};
    if (ComboCount(control_ids::kDeviceList) == 0)
        return kNoControllerTip;
    if (id == control_ids::kStopRunButton)
        return kNoRunTip;
    if (id == control_ids::kQuickEraseButton)
        return kNothingBurntTip;
    if (!selection_.ControllerAnswered())
        return kNoAnswerTip;
    return kNotForThisChipTip;
}

void COstrelDlg::NameFrameBoxes() {
    constexpr int kFrameBoxes[] = {control_ids::kFrameByte1, control_ids::kFrameByte2,
                                   control_ids::kFrameByte3, control_ids::kFrameByte4,
                                   control_ids::kFrameByte5, control_ids::kFrameByte6,
                                   control_ids::kFrameByte7, control_ids::kFrameByte8};
    int byte = 1;
    for (int box : kFrameBoxes) {
        SetItemToolTip(box, std::u16string(kFrameByteTip) + platform::DecimalText(byte++));
    }
}

void COstrelDlg::UpdateToolTips() {
    for (const auto& control : Template().controls) {
        if (control.kind != platform::ui::ControlKind::PushButton ||
            control.id == platform::ui::kNoControlId || control.id == control_ids::kExit)
            continue;
        SetItemToolTip(control.id, DisabledReason(control.id));
    }
}

bool COstrelDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetIcon(ApplicationIconPng());
    for (const auto& step : initSteps_) step();
    runs_.Update();
    AfterEvent();
    // The plain window has nothing to type: no control takes the focus, so that no text cursor
    // blinks in an identity box (and wakes the program twice a second) while it waits. The
    // engineering window focuses its first control, as windows do.
    return mode_.engineering;
}

void COstrelDlg::OnCommand(int id, platform::ui::Notification notification) {
    if (!runs_.Admits(id))
        return;
    const bool handled = commands_.Dispatch(id, notification);
    runs_.Update();
    AfterEvent();
    if (!handled)
        Dialog::OnCommand(id, notification);
}

void COstrelDlg::OnCancel() {
    const std::u16string question = runs_.StopQuestion();
    if (!question.empty() && !ConfirmStop(*this, question))
        return;
    Dialog::OnCancel();
}

void COstrelDlg::OnTimer(int id) {
    timers_.Dispatch(id);
    runs_.Update(id);
    AfterEvent();
}

void COstrelDlg::OnReadable(int id) {
    readables_.Dispatch(id);
    runs_.Update();
    AfterEvent();
}
