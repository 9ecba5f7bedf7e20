// The headless window backend: no toolkit at all. Windows keep their controls' state in memory,
// timers run on a virtual clock that the test moves, message boxes are recorded in order and
// answered from a script, file dialogs too. The user of each modal run is a script (a function)
// that clicks, types and lets virtual time pass.
//
// Everything runs on the thread that made the backend, as on the real window's thread. Boxes
// shown from another thread are recorded and answered, without their think time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_host.h"
#include "platform/ui/shown_text.h"

namespace platform::ui::headless {

// Result of a modal run that neither the user script nor the Cancel command ended.
inline constexpr int kRunAbandoned = -1;

struct ControlState {
    ControlSpec spec;
    std::u16string text;
    bool enabled = true;
    bool visible = true;
    std::vector<std::u16string> items;  // combo box lines
    int selection = -1;                 // combo box line
    ProgressState progress;
    int selectionStart = 0;  // selected characters of an edit box
    int selectionEnd = 0;
    std::u16string toolTip;
};

struct RecordedBox {
    BoxRequest request;
    BoxResult answer = BoxResult::Ok;
    Millis shownAt{0};
    int templateId = 0;  // the window that showed it
};

struct RecordedFileDialog {
    FileDialogRequest request;
    std::optional<std::u16string> answer;
    Millis shownAt{0};
};

class HeadlessBackend;

class HeadlessWindow final : public DialogHost {
  public:
    HeadlessWindow(HeadlessBackend& backend, const DialogTemplate& dialogTemplate,
                   DialogEvents& events);
    ~HeadlessWindow() override;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    // The user's actions. Each is refused (false) when the window is not running or the
    // control cannot take it (missing, hidden, disabled, of another kind, index out of range).
    bool Click(int id);
    bool ChooseComboItem(int id, int index);  // then the list's selection-change command
    bool TypeText(int id, std::u16string_view text);
    bool PressEscape();  // the Cancel command
    bool PressClose();   // the window's close box: the Cancel command
    bool PressEnter();   // the focused button, else the first default button
    bool PressSpace();   // the focused button; false when no button has the focus
    // Messages that do not come from a control (a system-menu command, a stray timer message)
    // reach the dialog as they are while the window runs.
    bool DeliverCommand(int id, Notification notification);
    bool DeliverTimer(int id);
    // Lets virtual time pass while the window runs; timers fire at their due times. Watched
    // descriptors that have something to read are dispatched at the virtual time at which they
    // are found readable: before each timer and whenever the time is to move on.
    void RunFor(Millis duration);
    // Lets time pass until done() holds (checked before and after every timer step), the run
    // ends, or the limit has passed. Returns done().
    bool RunUntil(const std::function<bool()>& done, Millis limit);

    // What the window shows.
    const DialogTemplate& Template() const { return template_; }
    const std::vector<ControlState>& Controls() const { return controls_; }
    const ControlState* Control(int id) const;
    int FocusedControl() const { return focus_; }
    bool TimerRunning(int id) const;
    std::optional<Millis> TimerPeriod(int id) const;
    bool DescriptorWatched(int id) const;
    bool Ended() const { return ended_; }
    int Result() const { return result_; }
    bool HasIcon() const { return !icon_.empty(); }

    // DialogHost
    int RunModal() override;
    void EndDialog(int result) override;
    bool IsRunning() const override { return running_; }
    std::u16string GetText(int id) const override;
    void SetText(int id, std::u16string_view text) override;
    void Enable(int id, bool enable) override;
    bool IsEnabled(int id) const override;
    void Show(int id, bool show) override;
    bool IsVisible(int id) const override;
    void SetFocus(int id) override;
    int FocusedItem() const override { return focus_; }
    void SelectText(int id, int start, int end) override;
    void ComboReset(int id) override;
    int ComboAdd(int id, std::u16string_view text) override;
    int ComboSelect(int id, int index) override;
    int ComboSelection(int id) const override;
    int ComboCount(int id) const override;
    std::u16string ComboItemText(int id, int index) const override;
    void ProgressSetRange(int id, int lower, int upper) override;
    void ProgressSetPosition(int id, int position) override;
    ProgressState Progress(int id) const override;
    void SetTimer(int id, Millis period) override;
    bool KillTimer(int id) override;
    void WatchDescriptor(int id, int fd) override;
    bool UnwatchDescriptor(int id) override;
    BoxResult ShowMessageBox(const BoxRequest& request) override;
    std::optional<std::u16string> ShowFileDialog(const FileDialogRequest& request) override;
    void SetIcon(std::span<const uint8_t> png) override;
    void SetToolTip(int id, std::u16string_view text) override;
    std::u16string ToolTip(int id) const override;

  private:
    friend class HeadlessBackend;
    ControlState* Find(int id);
    const ControlState* Find(int id) const;
    ControlState* FindUsable(int id, ControlKind kind);
    void FireTimer(int id);
    void FireReadable(int id);

    HeadlessBackend& backend_;
    const DialogTemplate& template_;
    DialogEvents& events_;
    std::vector<ControlState> controls_;
    int focus_ = kNoControlId;
    bool running_ = false;
    bool ended_ = false;
    int result_ = kRunAbandoned;
    std::span<const uint8_t> icon_;
};

class HeadlessBackend final : public Backend {
  public:
    using UserScript = std::function<void(HeadlessWindow&)>;
    // Decides a message box before the script answers it, on the thread that shows the box: an
    // answer is returned to the program in place of the scripted one; nothing lets the script
    // answer it. The box is recorded either way.
    using BoxHook = std::function<std::optional<BoxResult>(const BoxRequest&)>;

    // Makes a virtual clock and installs it as the process clock until destruction, so that
    // sleeps and worker waits of the code under test move the same time as the timers.
    HeadlessBackend();
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    std::unique_ptr<DialogHost> CreateHost(const DialogTemplate& dialogTemplate,
                                           DialogEvents& events, DialogHost* owner) override;

    VirtualClock& Clock() { return *clock_; }
    Millis Now() const { return clock_->Now(); }

    // The user of every modal run of the template with this id. Without one the user presses
    // Esc as soon as the window is up; a script that returns without ending the run is followed
    // by Esc as well.
    void SetUser(int templateId, UserScript script);

    // Answers of the coming message boxes, in order. While a box with think time is open, the
    // timers of the open windows go on firing for that much virtual time. With the queue empty a
    // box is answered at once with its first button (OK or Yes), or with No when that is its
    // default (BoxRequest::defaultNo).
    void QueueBoxAnswer(BoxResult answer, Millis thinkTime = Millis(0));
    // Answers of the coming file dialogs: the name the user typed (the default extension is added
    // as the real dialog adds it), or nothing for Cancel. With the queue empty: Cancel.
    void QueueFileAnswer(std::optional<std::u16string> path);
    // An empty hook lets the script answer every box.
    void SetBoxHook(BoxHook hook);
    std::size_t PendingBoxAnswers() const;
    std::size_t PendingFileAnswers() const;

    // Every box and file dialog shown so far, in order.
    std::vector<RecordedBox> Boxes() const;
    std::vector<RecordedFileDialog> FileDialogs() const;
    void ClearRecords();

    // The most recently made window of that template that still exists, or nothing.
    HeadlessWindow* Window(int templateId) const;
    static HeadlessWindow& WindowOf(Dialog& dialog);

    // Told every text that a window of any headless backend shows in one of the roles of
    // TextRole (captions, labels, buttons, group titles, list lines, boxes, file dialogs), from
    // the thread that shows it; an empty observer tells nobody. For tests that check what a
    // translation of the program must cover.
    static void SetShownTextObserver(ShownTextObserver observer);

  private:
    friend class HeadlessWindow;
    struct ArmedTimer {
        HeadlessWindow* window = nullptr;
        int id = 0;
        Millis period{0};
        Millis due{0};
        uint64_t order = 0;
    };
    struct WatchedDescriptor {
        HeadlessWindow* window = nullptr;
        int id = 0;
        int fd = -1;
        bool dispatching = false;
        // A handler that returned at the time it was called with its descriptor still readable
        // is not called again before the time has moved on: a loop that polled the descriptor
        // would spin on it.
        std::optional<Millis> leftReadableAt;
    };
    struct BoxAnswer {
        BoxResult answer = BoxResult::Ok;
        Millis thinkTime{0};
    };

    void Register(HeadlessWindow* window);
    void Unregister(HeadlessWindow* window);
    UserScript UserFor(int templateId) const;
    void Arm(HeadlessWindow* window, int id, Millis period);
    bool Disarm(HeadlessWindow* window, int id);
    void DisarmAll(HeadlessWindow* window);
    const ArmedTimer* FindTimer(const HeadlessWindow* window, int id) const;
    void WatchFd(HeadlessWindow* window, int id, int fd);
    bool UnwatchFd(HeadlessWindow* window, int id);
    void UnwatchAll(HeadlessWindow* window);
    WatchedDescriptor* FindWatch(const HeadlessWindow* window, int id);
    // Dispatches, in the order they were watched, the descriptors that have something to read
    // now; true when one was dispatched.
    bool DispatchReadables();
    // Fires the due timers of all windows in due order up to `until`; stops early when stop()
    // holds. Time then stands at `until` (or later, when a step slept past it).
    void RunTimers(Millis until, const std::function<bool()>& stop);
    BoxResult AnswerBox(const HeadlessWindow& window, const BoxRequest& request);
    std::optional<std::u16string> AnswerFileDialog(const FileDialogRequest& request);
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_; }

    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<platform::Clock> previousClock_;
    std::thread::id thread_;
    std::map<int, UserScript> users_;
    std::vector<HeadlessWindow*> windows_;
    std::vector<ArmedTimer> timers_;
    std::vector<WatchedDescriptor> descriptors_;
    uint64_t nextOrder_ = 0;

    mutable std::mutex scriptMutex_;  // answers and records: boxes may come from workers
    std::deque<BoxAnswer> boxAnswers_;
    std::shared_ptr<const BoxHook> boxHook_ = std::make_shared<const BoxHook>();
    std::deque<std::optional<std::u16string>> fileAnswers_;
    std::vector<RecordedBox> boxes_;
    std::vector<RecordedFileDialog> fileDialogs_;
};

}  // namespace platform::ui::headless
