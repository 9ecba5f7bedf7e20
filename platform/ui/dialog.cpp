/*
 * Forwards control calls to the DialogHost that its Backend creates, and skips writes that would
 * leave a text, enabled state, visibility or tooltip unchanged. The four Dispatch methods run each
 * host event inside RunEvent, which counts nesting. While an event runs on the window thread,
 * emptying a combo list only starts a Refill record, and matching lines added afterwards are
 * counted instead of sent to the window. Refills are settled on reads of that list, before boxes
 * and owned windows run, and when the outermost event ends.
 */
#include "platform/ui/dialog.h"

#include <utility>
#include <vector>

namespace platform::ui {

Dialog::Dialog(const DialogTemplate& dialogTemplate, Backend& backend)
    : template_(dialogTemplate),
      backend_(backend),
      host_(backend.CreateHost(dialogTemplate, *this, nullptr)) {}

// backend_ is declared before host_, so the host is created from the owner's backend already
// stored here.
Dialog::Dialog(const DialogTemplate& dialogTemplate, Dialog& owner)
    : template_(dialogTemplate),
      backend_(owner.backend_),
      host_(backend_.CreateHost(dialogTemplate, *this, owner.host_.get())),
      owner_(&owner) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
    // Settles the refills of every owner up the chain first, so their lists show their real lines
    // while this window's modal loop runs.
    for (Dialog* owner = owner_; owner != nullptr; owner = owner->owner_) owner->SettleRefills();
    return host_->RunModal();
}

void Dialog::EndDialog(int result) {
    host_->EndDialog(result);
}

bool Dialog::IsRunning() const {
    return host_->IsRunning();
}

std::u16string Dialog::GetItemText(int id) const {
    SettleRefill(id);
    return host_->GetText(id);
}

std::u16string Dialog::GetItemText(int id, std::size_t maxUnits) const {
    const std::u16string text = GetItemText(id);
    return std::u16string(CutText(text, maxUnits));
}

void Dialog::SetItemText(int id, std::u16string_view text) {
    SettleRefill(id);
    if (host_->GetText(id) == text)
        return;
    host_->SetText(id, text);
}

void Dialog::EnableItem(int id, bool enable) {
    // While a control is locked, only the wanted state is stored; the screen stays disabled until
    // UnlockItems applies it.
    if (auto locked = locked_.find(id); locked != locked_.end()) {
        locked->second = enable;
        return;
    }
    if (host_->IsEnabled(id) == enable)
        return;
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
        // The wanted state is read before the control is disabled, so each entry records what the
        // program had set; ids already locked are not read a second time.
        if (id == kNoControlId || locked_.contains(id))
            continue;
        locked_.emplace(id, host_->IsEnabled(id));
        host_->Enable(id, false);
    }
}

void Dialog::UnlockItems() {
    // locked_ is emptied before the host calls, so afterwards no control counts as locked, and
    // each control takes the state the program asked for while it was locked.
    const auto locked = std::exchange(locked_, {});
    for (const auto& [id, wanted] : locked) host_->Enable(id, wanted);
}

bool Dialog::IsItemLocked(int id) const {
    return locked_.contains(id);
}

void Dialog::ShowItem(int id, bool show) {
    if (host_->IsVisible(id) == show)
        return;
    host_->Show(id, show);
}

bool Dialog::IsItemVisible(int id) const {
    return host_->IsVisible(id);
}

void Dialog::FocusItem(int id) {
    SettleRefill(id);
    host_->SetFocus(id);
}

int Dialog::FocusedItem() const {
    return host_->FocusedItem();
}

void Dialog::SelectItemText(int id, int start, int end) {
    SettleRefill(id);
    host_->SelectText(id, start, end);
}

void Dialog::ComboReset(int id) {
    if (!DefersRefills()) {
        SettleRefill(id);
        host_->ComboReset(id);
        return;
    }
    // Inside an event the window's list is left as it is. A fresh Refill, replacing any earlier
    // one for this id, counts the lines added from now on.
    refills_[id] = Refill{};
}

int Dialog::ComboAdd(int id, std::u16string_view text) {
    auto refill = refills_.find(id);
    if (refill == refills_.end())
        return host_->ComboAdd(id, text);
    Refill& state = refill->second;
    // A line equal to the shown line at the next index is only counted: with A, B, C shown, adding
    // A and then B returns 0 and 1 without touching the window.
    if (state.lines < host_->ComboCount(id) && host_->ComboItemText(id, state.lines) == text)
        return state.lines++;
    // The new lines differ from the shown ones: the list is emptied after all.
    const Refill started = state;
    // The refill is copied and dropped before rebuilding, so the host calls below go straight to
    // the window. With A counted, adding X rebuilds the list as A, then adds X and returns 1; any
    // selection made during the refill is restored.
    refills_.erase(refill);
    RestartList(id, started.lines);
    const int index = host_->ComboAdd(id, text);
    if (started.selected)
        host_->ComboSelect(id, started.selection);
    return index;
}

int Dialog::ComboSelect(int id, int index) {
    auto refill = refills_.find(id);
    if (refill == refills_.end())
        return host_->ComboSelect(id, index);
    Refill& state = refill->second;
    state.selected = true;
    // An index outside the lines counted so far records a cleared selection: with 2 lines counted,
    // selecting 5 records -1.
    state.selection = index >= 0 && index < state.lines ? index : -1;
    return state.selection;
}

int Dialog::ComboSelection(int id) const {
    SettleRefill(id);
    return host_->ComboSelection(id);
}

int Dialog::ComboCount(int id) const {
    SettleRefill(id);
    return host_->ComboCount(id);
}

std::u16string Dialog::ComboItemText(int id, int index) const {
    SettleRefill(id);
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
    // The period is raised to the 10 ms floor, and the id is recorded for IsTimerSet.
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
    // Refills are settled before the nested modal loop, because the event that opened the box does
    // not end until the box closes.
    SettleRefills();
    return host_->ShowMessageBox(request);
}

std::optional<std::u16string> Dialog::ShowFileDialog(const FileDialogRequest& request) {
    SettleRefills();
    return host_->ShowFileDialog(request);
}

void Dialog::SetIcon(std::span<const uint8_t> png) {
    host_->SetIcon(png);
}

void Dialog::SetItemToolTip(int id, std::u16string_view text) {
    if (host_->ToolTip(id) == text)
        return;
    host_->SetToolTip(id, text);
}

std::u16string Dialog::ItemToolTip(int id) const {
    return host_->ToolTip(id);
}

void Dialog::OnCommand(int id, Notification notification) {
    // Only clicks are handled. OK and Cancel call OnOK and OnCancel, which end the run by default.
    if (notification != Notification::Clicked)
        return;
    if (id == kIdOk)
        OnOK();
    if (id == kIdCancel)
        OnCancel();
}

void Dialog::OnTimer(int) {}

void Dialog::OnReadable(int) {}

void Dialog::WatchDescriptor(int id, int fd) {
    if (fd < 0)
        return;
    host_->WatchDescriptor(id, fd);
    watchedDescriptors_.insert(id);
}

bool Dialog::UnwatchDescriptor(int id) {
    watchedDescriptors_.erase(id);
    return host_->UnwatchDescriptor(id);
}

bool Dialog::IsDescriptorWatched(int id) const {
    return watchedDescriptors_.contains(id);
}

void Dialog::OnOK() {
    EndDialog(kIdOk);
}

void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

template <typename Step>
void Dialog::RunEvent(Step&& step) {
    // Settles the refills however the event ends.
    struct Depth {
        Dialog& dialog;
        // The destructor runs however step() leaves. Only the event that brings the depth back to
        // 0 settles refills, so an event dispatched inside a nested loop leaves its refills for
        // the outer event to settle.
        explicit Depth(Dialog& d) : dialog(d) { ++dialog.eventDepth_; }
        ~Depth() {
            if (--dialog.eventDepth_ == 0)
                dialog.SettleRefills();
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(*this);
    step();
}

bool Dialog::DefersRefills() const {
    // Refills are deferred only during an event on the thread that built the dialog; calls from
    // other threads, or made outside any event, change the list at once.
    return eventDepth_ > 0 && std::this_thread::get_id() == windowThread_;
}

void Dialog::SettleRefill(int id) const {
    auto refill = refills_.find(id);
    if (refill == refills_.end())
        return;
    // The state is copied and erased before any host call, so each refill is settled only once.
    const Refill state = refill->second;
    refills_.erase(refill);
    // If the count, the selection and the edit field already match what the refill leaves, nothing
    // is written. Otherwise the list is rebuilt with exactly the lines added, which drops any
    // extra shown lines: with A, B, C shown and only A, B added, the list becomes A, B.
    if (state.lines == host_->ComboCount(id)) {
        // The same lines: the list stays when it shows the selection and the edit field that the
        // refill leaves (none and an empty field, unless it chose a line).
        const int selection = state.selected ? state.selection : -1;
        const std::u16string field =
            selection >= 0 ? host_->ComboItemText(id, selection) : std::u16string();
        if (host_->ComboSelection(id) == selection && host_->GetText(id) == field)
            return;
    }
    RestartList(id, state.lines);
    if (state.selected)
        host_->ComboSelect(id, state.selection);
}

void Dialog::SettleRefills() const {
    // Off the window thread nothing is settled. Each SettleRefill erases its own entry, so taking
    // the first entry each time empties the map.
    if (std::this_thread::get_id() != windowThread_)
        return;
    while (!refills_.empty()) SettleRefill(refills_.begin()->first);
}

void Dialog::RestartList(int id, int lines) const {
    std::vector<std::u16string> kept;
    // The texts are copied out first, because the reset would discard them.
    for (int line = 0; line < lines; ++line) kept.push_back(host_->ComboItemText(id, line));
    host_->ComboReset(id);
    for (const auto& line : kept) host_->ComboAdd(id, line);
}

bool Dialog::DispatchInitDialog() {
    bool focusFirst = true;
    RunEvent([this, &focusFirst] { focusFirst = OnInitDialog(); });
    return focusFirst;
}

void Dialog::DispatchCommand(int id, Notification notification) {
    RunEvent([this, id, notification] { OnCommand(id, notification); });
}

void Dialog::DispatchTimer(int id) {
    // A tick that arrives while this timer's step is still running, such as during a message box
    // that the step shows, is dropped.
    if (!timersInStep_.insert(id).second)
        return;
    RunEvent([this, id] { OnTimer(id); });
    timersInStep_.erase(id);
}

void Dialog::DispatchReadable(int id) {
    // A handler already running for this descriptor id is not entered again.
    if (!readablesInStep_.insert(id).second)
        return;
    RunEvent([this, id] { OnReadable(id); });
    readablesInStep_.erase(id);
}

}  // namespace platform::ui
