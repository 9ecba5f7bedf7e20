// The seam between the dialog framework and a window toolkit. A Backend makes one DialogHost per
// dialog; the host builds the window from the template, runs it modally and delivers its
// events (initialisation, commands, timer ticks) to the dialog through DialogEvents.
//
// Two backends exist: Qt Widgets (platform/ui/qt) for the real program, and a headless one
// (platform/ui/headless) that runs timers on a virtual clock and answers boxes from a script.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/ui/control_state.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/file_dialog.h"

namespace platform::ui {

// What a control reports to its dialog: a button was pressed, the user chose a list line.
enum class Notification { Clicked, SelectionChange };

// Receives the events of one window. Implemented by Dialog.
class DialogEvents {
  public:
    // True: the window gives the keyboard focus to its first control that takes it, as it
    // opens. False: it opens with no control focused (the window itself has the keyboard).
    virtual bool DispatchInitDialog() = 0;
    virtual void DispatchCommand(int id, Notification notification) = 0;
    virtual void DispatchTimer(int id) = 0;
    // The descriptor watched under this id has something to read (or reached its end, or
    // failed).
    virtual void DispatchReadable(int id) = 0;

  protected:
    ~DialogEvents() = default;
};

// One window built from a template. Operations on an id that the template lacks, or on
// kNoControlId, do nothing and give empty results (text "", selection -1, count 0).
class DialogHost {
  public:
    virtual ~DialogHost() = default;

    // Delivers DispatchInitDialog, then runs until EndDialog; returns its result. Timers that
    // are still armed when the run ends die with it.
    virtual int RunModal() = 0;
    // Ends the modal run (also when called during DispatchInitDialog or from a timer step).
    virtual void EndDialog(int result) = 0;
    // True from the start of RunModal until the run has been ended.
    virtual bool IsRunning() const = 0;

    virtual std::u16string GetText(int id) const = 0;  // multi-line boxes: CR LF line ends
    virtual void SetText(int id, std::u16string_view text) = 0;
    virtual void Enable(int id, bool enable) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void Show(int id, bool show) = 0;
    virtual bool IsVisible(int id) const = 0;  // the control's own visibility
    // Gives the control the keyboard focus; a disabled control cannot take it.
    virtual void SetFocus(int id) = 0;
    // The control that has the keyboard focus, or kNoControlId. Disabling or hiding the focused
    // control leaves no control focused: the focus never moves on to another control (a push
    // button that Enter or Space would then press) by itself.
    virtual int FocusedItem() const = 0;
    // Selects the characters start..end-1 of an edit box; end -1 selects to the end.
    virtual void SelectText(int id, int start, int end) = 0;

    virtual void ComboReset(int id) = 0;
    virtual int ComboAdd(int id, std::u16string_view text) = 0;  // index of the new line, or -1
    virtual int ComboSelect(int id, int index) = 0;  // the index, or -1 (selection cleared)
    virtual int ComboSelection(int id) const = 0;    // -1: no line selected
    virtual int ComboCount(int id) const = 0;
    virtual std::u16string ComboItemText(int id, int index) const = 0;

    virtual void ProgressSetRange(int id, int lower, int upper) = 0;
    virtual void ProgressSetPosition(int id, int position) = 0;
    virtual ProgressState Progress(int id) const = 0;

    // Window timers: repeat every period until killed; setting a running id restarts it with
    // the new period. Ignored once the run has ended.
    virtual void SetTimer(int id, Millis period) = 0;
    virtual bool KillTimer(int id) = 0;  // false when the timer was not running

    // Descriptor watches: while the run lasts, DispatchReadable(id) comes whenever the
    // descriptor has something to read, has reached its end or has failed, until the id is
    // unwatched; nothing wakes the window otherwise. Watching an id again replaces its
    // descriptor. A watch of this id is not dispatched again while its handler runs (a box that
    // it shows runs a nested loop). Ignored once the run has ended; watches end with the run.
    // The caller keeps the descriptor open while it is watched.
    virtual void WatchDescriptor(int id, int fd) = 0;
    virtual bool UnwatchDescriptor(int id) = 0;  // false when the id was not watched

    virtual BoxResult ShowMessageBox(const BoxRequest& request) = 0;
    virtual std::optional<std::u16string> ShowFileDialog(const FileDialogRequest& request) = 0;

    // PNG bytes that stay valid for the life of the program.
    virtual void SetIcon(std::span<const uint8_t> png) = 0;

    // The text a control shows when the pointer rests on it (empty: none), also while it is
    // disabled. A host without tooltips ignores it.
    virtual void SetToolTip(int id, std::u16string_view text) {
        (void)id;
        (void)text;
    }
    virtual std::u16string ToolTip(int id) const {
        (void)id;
        return {};
    }
};

class Backend {
  public:
    virtual ~Backend() = default;
    // The owner is the host of the dialog that runs this one modally, or nothing.
    virtual std::unique_ptr<DialogHost> CreateHost(const DialogTemplate& dialogTemplate,
                                                   DialogEvents& events, DialogHost* owner) = 0;
};

}  // namespace platform::ui
