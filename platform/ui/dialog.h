// The dialog base class that the program's windows derive from: controls addressed by id,
// window timers, modal message boxes and file dialogs, run modally until EndDialog. The toolkit
// behind it is chosen by the Backend given at construction; dialog code never sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/message_box.h"
#include "platform/ui/dialog_host.h"

namespace platform::ui {

class Dialog : public MessageBoxes, private DialogEvents {
  public:
    // A top-level dialog. The template must outlive the dialog.
    Dialog(const DialogTemplate& dialogTemplate, Backend& backend);
    // A dialog that the owner runs modally (its boxes and window belong to the owner).
    Dialog(const DialogTemplate& dialogTemplate, Dialog& owner);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog modally; returns the result given to EndDialog.
    int DoModal();
    void EndDialog(int result);
    bool IsRunning() const;

    // Controls. A change that leaves a control as it is (the same text, the same enabled or shown
    // state, a list emptied and filled again with the lines it shows) does not reach the window:
    // the program may restate the whole state of its controls on every timer tick for free.
    std::u16string GetItemText(int id) const;
    // At most maxUnits UTF-16 units, as a text buffer of maxUnits + 1 units would hold it.
    std::u16string GetItemText(int id, std::size_t maxUnits) const;
    void SetItemText(int id, std::u16string_view text);
    void EnableItem(int id, bool enable = true);
    bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool show = true);
    bool IsItemVisible(int id) const;
    void FocusItem(int id);
    int FocusedItem() const;  // kNoControlId when no control has the focus
    void SelectItemText(int id, int start, int end);

    void ComboReset(int id);
    int ComboAdd(int id, std::u16string_view text);
    int ComboSelect(int id, int index);
    int ComboSelection(int id) const;
    int ComboCount(int id) const;
    std::u16string ComboItemText(int id, int index) const;

    void ProgressSetRange(int id, int lower, int upper);
    void ProgressSetPosition(int id, int position);
    ProgressState Progress(int id) const;

    // Window timers; periods below 10 ms count as 10 ms.
    void SetTimer(int id, Millis period);
    bool KillTimer(int id);
    // The timer is set, or its step is running (a step stops its own timer first).
    bool IsTimerActive(int id) const;
    // The timer is set (a step that is running counts only once it set its timer again).
    bool IsTimerSet(int id) const;

    // Descriptor watches (DialogHost::WatchDescriptor): OnReadable(id) runs on the window's
    // thread whenever the descriptor has something to read; the handler must read it, or the
    // window wakes again at once.
    void WatchDescriptor(int id, int fd);
    bool UnwatchDescriptor(int id);
    bool IsDescriptorWatched(int id) const;

    // Holds the controls disabled on the screen whatever the program asks, until UnlockItems.
    // EnableItem and IsItemEnabled keep working on the state the program wants, which the
    // screen takes again when the lock ends. Locking again replaces the locked set.
    void LockItems(std::span<const int> ids);
    void UnlockItems();
    bool IsItemLocked(int id) const;

    // Modal boxes and file dialogs. The file dialog gives the chosen path, or nothing on cancel.
    BoxResult Show(const BoxRequest& request) override;
    std::optional<std::u16string> ShowFileDialog(const FileDialogRequest& request);

    void SetIcon(std::span<const uint8_t> png);
    // The control's tooltip (DialogHost::SetToolTip); setting the one it has does nothing.
    void SetItemToolTip(int id, std::u16string_view text);
    std::u16string ItemToolTip(int id) const;

    const DialogTemplate& Template() const { return template_; }
    DialogHost& Host() { return *host_; }

  protected:
    // Called once the controls exist, before the window is first shown. True lets the framework
    // give the focus to the first control that takes it; false opens the window with no control
    // focused (on Qt; the headless backend focuses nothing by itself either way).
    virtual bool OnInitDialog() { return true; }
    // Commands of the controls. The default ends the run for the OK and Cancel commands.
    virtual void OnCommand(int id, Notification notification);
    // Ticks of the window timers.
    virtual void OnTimer(int id);
    // A watched descriptor has something to read.
    virtual void OnReadable(int id);
    virtual void OnOK();
    virtual void OnCancel();

  private:
    bool DispatchInitDialog() override;
    void DispatchCommand(int id, Notification notification) override;
    void DispatchTimer(int id) override;
    void DispatchReadable(int id) override;

    // A list emptied during an event and being filled again: while the lines added repeat the
    // lines that the list shows, the list is left alone. The refill is settled when it departs
    // from them, when the program reads or sets that list, before a box or another window runs,
    // and when the event ends.
    struct Refill {
        int lines = 0;          // lines added since the list was emptied
        bool selected = false;  // a line was chosen since (or the selection cleared)
        int selection = -1;
    };
    // Runs one event of the window: refills are settled when the outermost event ends.
    template <typename Step>
    void RunEvent(Step&& step);
    bool DefersRefills() const;
    void SettleRefill(int id) const;
    void SettleRefills() const;
    // Empties the list and adds the first `lines` lines it showed.
    void RestartList(int id, int lines) const;

    const DialogTemplate& template_;
    Backend& backend_;
    std::unique_ptr<DialogHost> host_;
    // Timer ids whose step is running. A tick of such a timer that comes due while its step
    // waits in a nested loop (a message box) is dropped instead of running the step again.
    std::set<int> timersInStep_;
    // Timers set and not killed since.
    std::set<int> activeTimers_;
    // Watched descriptor ids, and those whose handler is running.
    std::set<int> watchedDescriptors_;
    std::set<int> readablesInStep_;
    // Locked controls and the enabled state the program wants for each.
    std::map<int, bool> locked_;
    Dialog* owner_ = nullptr;
    std::thread::id windowThread_ = std::this_thread::get_id();
    int eventDepth_ = 0;
    mutable std::map<int, Refill> refills_;
};

}  // namespace platform::ui
