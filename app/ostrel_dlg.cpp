#include "app/ostrel_dlg.h"

#include <utility>

#include "app/resources/dialog_102.h"
#include "app/resources/engineering_layout.h"
#include "app/resources/icon.h"
#include "firmware/embedded_firmware.h"

namespace {

const platform::ui::DialogTemplate& TemplateFor(const ProgramMode& mode) {
    return mode.engineering ? EngineeringDialogTemplate() : MainDialogTemplate();
}

}  // namespace

COstrelDlg::COstrelDlg(platform::ui::Backend& backend, ProgramMode mode)
    : Dialog(TemplateFor(mode), backend),
      mode_(mode),
      runs_(*this, mode_, commands_, timers_),
      context_{*this, deviceTable_, tovik_, eepromBytes_, program_, selectedDevice_, mode_},
      update_(context_, firmware::EmbeddedFirmware()),
      selection_(context_, update_),
      fileTools_(context_),
      imageUpdates_(context_, update_, fileTools_),
      eepromRuns_(context_, fileTools_.Files()),
      memoryEditor_(context_),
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

bool COstrelDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetIcon(ApplicationIconPng());
    for (const auto& step : initSteps_) step();
    runs_.Update();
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
}

void COstrelDlg::OnReadable(int id) {
    readables_.Dispatch(id);
    runs_.Update();
}
