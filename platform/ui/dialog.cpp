#include "platform/ui/dialog.h"

#include <utility>

namespace platform::ui {

Dialog::Dialog(const DialogTemplate& dialogTemplate, Backend& backend)
    : template_(dialogTemplate),
      backend_(backend),
      host_(backend.CreateHost(dialogTemplate, *this, nullptr)) {}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Dialog& owner)
    : template_(dialogTemplate),
      backend_(owner.backend_),
      host_(backend_.CreateHost(dialogTemplate, *this, owner.host_.get())) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
    return host_->RunModal();
}

void Dialog::EndDialog(int result) {
    host_->EndDialog(result);
}

bool Dialog::IsRunning() const {
    return host_->IsRunning();
}

std::u16string Dialog::GetItemText(int id) const {
    return host_->GetText(id);
}

std::u16string Dialog::GetItemText(int id, std::size_t maxUnits) const {
    const std::u16string text = host_->GetText(id);
    return std::u16string(CutText(text, maxUnits));
}

void Dialog::SetItemText(int id, std::u16string_view text) {
    host_->SetText(id, text);
}

void Dialog::EnableItem(int id, bool enable) {
    if (auto locked = locked_.find(id); locked != locked_.end()) {
        locked->second = enable;
        return;
    }
    host_->Enable(id, enable);
}

bool Dialog::IsItemEnabled(int id) const {
    if (auto locked = locked_.find(id); locked != locked_.end())
        return locked->second;
    return host_->IsEnabled(id);
}

void Dialog::LockItems(std::span<const int> ids) {
    UnlockItems();
    for (int id : ids) {
        if (id == kNoControlId || locked_.contains(id))
            continue;
        locked_.emplace(id, host_->IsEnabled(id));
        host_->Enable(id, false);
    }
}

void Dialog::UnlockItems() {
    const auto locked = std::exchange(locked_, {});
    for (const auto& [id, wanted] : locked) host_->Enable(id, wanted);
}

bool Dialog::IsItemLocked(int id) const {
    return locked_.contains(id);
}

void Dialog::ShowItem(int id, bool show) {
    host_->Show(id, show);
}

bool Dialog::IsItemVisible(int id) const {
    return host_->IsVisible(id);
}

void Dialog::FocusItem(int id) {
    host_->SetFocus(id);
}

int Dialog::FocusedItem() const {
    return host_->FocusedItem();
}

void Dialog::SelectItemText(int id, int start, int end) {
    host_->SelectText(id, start, end);
}

void Dialog::ComboReset(int id) {
    host_->ComboReset(id);
}

int Dialog::ComboAdd(int id, std::u16string_view text) {
    return host_->ComboAdd(id, text);
}

int Dialog::ComboSelect(int id, int index) {
    return host_->ComboSelect(id, index);
}

int Dialog::ComboSelection(int id) const {
    return host_->ComboSelection(id);
}

int Dialog::ComboCount(int id) const {
    return host_->ComboCount(id);
}

std::u16string Dialog::ComboItemText(int id, int index) const {
    return host_->ComboItemText(id, index);
}

void Dialog::ProgressSetRange(int id, int lower, int upper) {
    host_->ProgressSetRange(id, lower, upper);
}

void Dialog::ProgressSetPosition(int id, int position) {
    host_->ProgressSetPosition(id, position);
}

ProgressState Dialog::Progress(int id) const {
    return host_->Progress(id);
}

void Dialog::SetTimer(int id, Millis period) {
    host_->SetTimer(id, EffectiveTimerPeriod(period));
    activeTimers_.insert(id);
}

bool Dialog::KillTimer(int id) {
    activeTimers_.erase(id);
    return host_->KillTimer(id);
}

bool Dialog::IsTimerActive(int id) const {
    return activeTimers_.contains(id) || timersInStep_.contains(id);
}

bool Dialog::IsTimerSet(int id) const {
    return activeTimers_.contains(id);
}

BoxResult Dialog::Show(const BoxRequest& request) {
    return host_->ShowMessageBox(request);
}

std::optional<std::u16string> Dialog::ShowFileDialog(const FileDialogRequest& request) {
    return host_->ShowFileDialog(request);
}

void Dialog::SetIcon(std::span<const uint8_t> png) {
    host_->SetIcon(png);
}

void Dialog::OnCommand(int id, Notification notification) {
    if (notification != Notification::Clicked)
        return;
    if (id == kIdOk)
        OnOK();
    if (id == kIdCancel)
        OnCancel();
}

void Dialog::OnTimer(int) {}

void Dialog::OnOK() {
    EndDialog(kIdOk);
}

void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

void Dialog::DispatchInitDialog() {
    OnInitDialog();
}

void Dialog::DispatchCommand(int id, Notification notification) {
    OnCommand(id, notification);
}

void Dialog::DispatchTimer(int id) {
    if (!timersInStep_.insert(id).second)
        return;
    OnTimer(id);
    timersInStep_.erase(id);
}

}  // namespace platform::ui
