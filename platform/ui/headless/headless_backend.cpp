/*
 * Runs dialogs without a window system for tests. Each HeadlessWindow keeps the state of its
 * controls, copied from the template, and a scripted user drives it through Click, TypeText,
 * PressEnter and the like, which dispatch commands to the dialog as a real window would. The
 * backend is shared by all windows: it owns their timers and descriptor watches, keyed by window
 * pointer, and drives them on a VirtualClock that it installs for its lifetime. RunModal delivers
 * initialisation, runs the user script registered for the template id, then closes with Cancel.
 * Boxes are answered by a hook, a queue or a default, and every box and file dialog is recorded
 * under scriptMutex_.
 */
#include "platform/ui/headless/headless_backend.h"

#include <poll.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace platform::ui::headless {
namespace {

// Tells whether the box offers a No button, which a defaultNo request can pick as its answer.
bool HasNoButton(BoxButtons buttons) {
    return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel;
}

BoxResult FirstButton(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok:
        case BoxButtons::OkCancel:
            return BoxResult::Ok;
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel:
            return BoxResult::Yes;
    }
    // Reached only for a value outside the listed enumerators.
    return BoxResult::Ok;
}

int TextLength(const std::u16string& text) {
    // Clamped so a string longer than INT_MAX still gives a valid int for the selection
    // arithmetic.
    return static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
}

std::mutex& ObserverMutex() {
    // The observer and its mutex are function statics shared by every backend in the process, not
    // members of one backend.
    static std::mutex mutex;
    return mutex;
}

ShownTextObserver& Observer() {
    static ShownTextObserver observer;
    return observer;
}

void TellShown(TextRole role, std::u16string_view text) {
    // The observer is called while the mutex is held, so an observer that calls
    // SetShownTextObserver or TellShown would block on this non-recursive std::mutex.
    std::lock_guard lock(ObserverMutex());
    if (Observer())
        Observer()(role, text);
}

// The controls whose text a window shows as it is: the program's own words, not data typed or
// read back (edit boxes, lists' edit fields, report boxes).
bool ShowsOwnText(ControlKind kind) {
    return kind == ControlKind::StaticText || kind == ControlKind::PushButton ||
           kind == ControlKind::GroupBox;
}

}  // namespace

// ---- HeadlessWindow --------------------------------------------------------------------------

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, const DialogTemplate& dialogTemplate,
                               DialogEvents& events)
    : backend_(backend), template_(dialogTemplate), events_(events) {
    // Control states are stored at the same index as their spec, so FindControlIndex on the
    // template also indexes controls_.
    controls_.reserve(dialogTemplate.controls.size());
    TellShown(TextRole::Window, dialogTemplate.caption);
    for (const ControlSpec& spec : dialogTemplate.controls) {
        if (ShowsOwnText(spec.kind))
            TellShown(TextRole::Window, spec.text);
        ControlState state;
        state.spec = spec;
        // Rich edit text is stored through WithCrLfLineEnds from the start, and SetText does the
        // same, so GetText returns the same form either way.
        state.text = spec.kind == ControlKind::RichEdit ? WithCrLfLineEnds(spec.text)
                                                        : std::u16string(spec.text);
        state.visible = spec.visible;
        controls_.push_back(std::move(state));
    }
    // Registration makes the window visible to Window(templateId) before RunModal starts.
    backend_.Register(this);
}

HeadlessWindow::~HeadlessWindow() {
    // Timers and watches hold raw pointers to this window, so they are dropped before it dies and
    // RunTimers never fires into a destroyed window.
    backend_.DisarmAll(this);
    backend_.UnwatchAll(this);
    backend_.Unregister(this);
}

ControlState* HeadlessWindow::Find(int id) {
    const auto index = FindControlIndex(template_, id);
    return index ? &controls_[*index] : nullptr;
}

const ControlState* HeadlessWindow::Find(int id) const {
    const auto index = FindControlIndex(template_, id);
    return index ? &controls_[*index] : nullptr;
}

const ControlState* HeadlessWindow::Control(int id) const {
    return Find(id);
}

// Only what a real user could reach: the run is active, the control has the expected kind, and it
// is enabled and visible.
ControlState* HeadlessWindow::FindUsable(int id, ControlKind kind) {
    if (!running_)
        return nullptr;
    ControlState* control = Find(id);
    if (!control || control->spec.kind != kind)
        return nullptr;
    if (!control->enabled || !control->visible)
        return nullptr;
    return control;
}

bool HeadlessWindow::Click(int id) {
    if (!FindUsable(id, ControlKind::PushButton))
        return false;
    // Focus moves to a clicked button first, so a later PressEnter or PressSpace presses it again.
    focus_ = id;
    events_.DispatchCommand(id, Notification::Clicked);
    return true;
}

bool HeadlessWindow::ChooseComboItem(int id, int index) {
    ControlState* control = FindUsable(id, ControlKind::ComboBox);
    // ComboCount is checked so an index past the list fails here. ComboSelect would otherwise
    // clear the selection and still send a SelectionChange.
    if (!control || index < 0 || index >= ComboCount(id))
        return false;
    ComboSelect(id, index);
    events_.DispatchCommand(id, Notification::SelectionChange);
    return true;
}

bool HeadlessWindow::TypeText(int id, std::u16string_view text) {
    if (!running_)
        return false;
    ControlState* control = Find(id);
    if (!control || !TakesText(control->spec.kind))
        return false;
    if (!control->enabled || !control->visible)
        return false;
    // Read-only boxes refuse typing even though SetText from the dialog still changes them.
    if (control->spec.style & kStyleReadOnly)
        return false;
    SetText(id, text);
    focus_ = id;
    return true;
}

bool HeadlessWindow::PressEscape() {
    if (!running_)
        return false;
    // With this set to false, an Esc on a focused text box is swallowed, and true is returned
    // because the key was handled. No command is sent.
    if (!template_.escapeInTextBoxesCloses) {
        const ControlState* focused = Find(focus_);
        if (focused && TakesText(focused->spec.kind))
            return true;  // the box keeps the key
    }
    // The Cancel command only asks the dialog to close. The run ends only if the dialog calls
    // EndDialog.
    events_.DispatchCommand(kIdCancel, Notification::Clicked);
    return true;
}

bool HeadlessWindow::PressClose() {
    if (!running_)
        return false;
    events_.DispatchCommand(kIdCancel, Notification::Clicked);
    return true;
}

bool HeadlessWindow::PressEnter() {
    if (!running_)
        return false;
    // A focused usable push button wins over the default button, as Enter works in a real window.
    const ControlState* focused = Find(focus_);
    if (focused && focused->spec.kind == ControlKind::PushButton && focused->enabled &&
        focused->visible) {
        return Click(focus_);
    }
    for (const ControlState& control : controls_) {
        if (control.spec.kind != ControlKind::PushButton)
            continue;
        if (!(control.spec.style & kStyleDefaultButton))
            continue;
        if (!control.enabled || !control.visible)
            continue;
        // The default button's command is dispatched directly, so unlike Click the focus stays
        // where it was.
        events_.DispatchCommand(control.spec.id, Notification::Clicked);
        return true;
    }
    return false;
}

bool HeadlessWindow::PressSpace() {
    if (!running_)
        return false;
    const ControlState* focused = Find(focus_);
    // Space presses only a focused push button. Click then rechecks that it is enabled and
    // visible.
    if (!focused || focused->spec.kind != ControlKind::PushButton)
        return false;
    return Click(focus_);
}

bool HeadlessWindow::DeliverCommand(int id, Notification notification) {
    if (!running_)
        return false;
    events_.DispatchCommand(id, notification);
    return true;
}

bool HeadlessWindow::DeliverTimer(int id) {
    if (!running_)
        return false;
    events_.DispatchTimer(id);
    return true;
}

void HeadlessWindow::RunFor(Millis duration) {
    if (!running_)
        return;
    // The virtual clock advances by the full duration unless the dialog ends the run first, which
    // stops the loop at that moment.
    backend_.RunTimers(backend_.Now() + duration, [this] { return !running_; });
}

bool HeadlessWindow::RunUntil(const std::function<bool()>& done, Millis limit) {
    // done is tested before the running check, so a condition that already holds succeeds even
    // after the run has ended.
    if (done())
        return true;
    if (!running_)
        return false;
    // The loop stops as soon as done holds or the run ends, and the last done() decides the result
    // when the limit ran out.
    backend_.RunTimers(backend_.Now() + limit, [&] { return !running_ || done(); });
    return done();
}

bool HeadlessWindow::DescriptorWatched(int id) const {
    return backend_.FindWatch(this, id) != nullptr;
}

bool HeadlessWindow::TimerRunning(int id) const {
    return backend_.FindTimer(this, id) != nullptr;
}

std::optional<Millis> HeadlessWindow::TimerPeriod(int id) const {
    const auto* timer = backend_.FindTimer(this, id);
    if (!timer)
        return std::nullopt;
    // The stored period is the one EffectiveTimerPeriod returned, which may differ from the period
    // the dialog asked for.
    return timer->period;
}

int HeadlessWindow::RunModal() {
    running_ = true;
    ended_ = false;
    // kRunAbandoned stays the result unless EndDialog is called during the run.
    result_ = kRunAbandoned;
    events_.DispatchInitDialog();
    // The dialog may end the run during initialisation, in which case the user script is skipped.
    if (running_) {
        const HeadlessBackend::UserScript user = backend_.UserFor(template_.id);
        if (user)
            user(*this);
    }
    // After the script, or when none is registered, the window is closed as a user would close it,
    // with Cancel.
    if (running_)
        PressClose();
    if (running_) {
        // The dialog refused to close: nobody is left to end the run.
        running_ = false;
        backend_.DisarmAll(this);
        backend_.UnwatchAll(this);
    }
    return result_;
}

void HeadlessWindow::EndDialog(int result) {
    if (!running_)
        return;
    running_ = false;
    ended_ = true;
    result_ = result;
    backend_.DisarmAll(this);
    backend_.UnwatchAll(this);
}

std::u16string HeadlessWindow::GetText(int id) const {
    const ControlState* control = Find(id);
    return control ? control->text : std::u16string();
}

void HeadlessWindow::SetText(int id, std::u16string_view text) {
    ControlState* control = Find(id);
    if (!control)
        return;
    control->text =
        control->spec.kind == ControlKind::RichEdit ? WithCrLfLineEnds(text) : std::u16string(text);
    // Any new text resets the selection to 0..0, so selection indices never point past the text.
    control->selectionStart = control->selectionEnd = 0;
    if (ShowsOwnText(control->spec.kind))
        TellShown(TextRole::Window, text);
}

void HeadlessWindow::Enable(int id, bool enable) {
    ControlState* control = Find(id);
    if (!control)
        return;
    control->enabled = enable;
    // A disabled control loses the focus and nothing else takes it, as the host contract requires.
    if (!enable && focus_ == id)
        focus_ = kNoControlId;
}

bool HeadlessWindow::IsEnabled(int id) const {
    const ControlState* control = Find(id);
    return control && control->enabled;
}

void HeadlessWindow::Show(int id, bool show) {
    ControlState* control = Find(id);
    if (!control)
        return;
    control->visible = show;
    if (!show && focus_ == id)
        focus_ = kNoControlId;
}

bool HeadlessWindow::IsVisible(int id) const {
    const ControlState* control = Find(id);
    return control && control->visible;
}

void HeadlessWindow::SetFocus(int id) {
    const ControlState* control = Find(id);
    // Visibility is not checked here, only enabled.
    if (control && control->enabled)
        focus_ = id;
}

void HeadlessWindow::SelectText(int id, int start, int end) {
    ControlState* control = Find(id);
    if (!control || !TakesText(control->spec.kind))
        return;
    // Example: for text of length 5, SelectText(2, -1) selects 2..5, and SelectText(9, 1) clamps
    // to 5 and 1 and then swaps them to 1..5.
    const int length = TextLength(control->text);
    int first = std::clamp(start, 0, length);
    int last = end < 0 ? length : std::clamp(end, 0, length);
    if (first > last)
        std::swap(first, last);
    control->selectionStart = first;
    control->selectionEnd = last;
}

void HeadlessWindow::ComboReset(int id) {
    ControlState* control = Find(id);
    if (!control || control->spec.kind != ControlKind::ComboBox)
        return;
    control->items.clear();
    // Resetting also empties the edit field, matching ComboSelect with an invalid index.
    control->selection = -1;
    control->text.clear();
}

int HeadlessWindow::ComboAdd(int id, std::u16string_view text) {
    ControlState* control = Find(id);
    if (!control || control->spec.kind != ControlKind::ComboBox)
        return -1;
    control->items.emplace_back(text);
    TellShown(TextRole::List, text);
    return static_cast<int>(control->items.size()) - 1;
}

int HeadlessWindow::ComboSelect(int id, int index) {
    ControlState* control = Find(id);
    if (!control || control->spec.kind != ControlKind::ComboBox)
        return -1;
    // An out-of-range index clears both the selection and the edit field and returns -1.
    if (index < 0 || index >= static_cast<int>(control->items.size())) {
        control->selection = -1;
        control->text.clear();
        return -1;
    }
    control->selection = index;
    // The edit field takes a copy of the chosen line's text.
    control->text = control->items[static_cast<std::size_t>(index)];
    return index;
}

int HeadlessWindow::ComboSelection(int id) const {
    const ControlState* control = Find(id);
    return control ? control->selection : -1;
}

int HeadlessWindow::ComboCount(int id) const {
    const ControlState* control = Find(id);
    return control ? static_cast<int>(control->items.size()) : 0;
}

std::u16string HeadlessWindow::ComboItemText(int id, int index) const {
    const ControlState* control = Find(id);
    if (!control || index < 0 || index >= static_cast<int>(control->items.size()))
        return {};
    return control->items[static_cast<std::size_t>(index)];
}

void HeadlessWindow::ProgressSetRange(int id, int lower, int upper) {
    ControlState* control = Find(id);
    if (control && control->spec.kind == ControlKind::ProgressBar) {
        control->progress.SetRange(lower, upper);
    }
}

void HeadlessWindow::ProgressSetPosition(int id, int position) {
    ControlState* control = Find(id);
    if (control && control->spec.kind == ControlKind::ProgressBar) {
        control->progress.SetPosition(position);
    }
}

ProgressState HeadlessWindow::Progress(int id) const {
    const ControlState* control = Find(id);
    return control ? control->progress : ProgressState{};
}

void HeadlessWindow::SetTimer(int id, Millis period) {
    if (ended_)
        return;
    // Re-arming an existing id restarts it from now with the new period.
    backend_.Arm(this, id, EffectiveTimerPeriod(period));
}

bool HeadlessWindow::KillTimer(int id) {
    return backend_.Disarm(this, id);
}

void HeadlessWindow::WatchDescriptor(int id, int fd) {
    if (ended_)
        return;
    backend_.WatchFd(this, id, fd);
}

bool HeadlessWindow::UnwatchDescriptor(int id) {
    return backend_.UnwatchFd(this, id);
}

// Caption, text and the extra save button text are reported to the observer before the answer is
// decided.
BoxResult HeadlessWindow::ShowMessageBox(const BoxRequest& request) {
    TellShown(TextRole::MessageBox, request.caption);
    TellShown(TextRole::MessageBox, request.text);
    if (request.offersSave)
        TellShown(TextRole::MessageBox, kSaveBoxButtonText);
    // The answer may keep this call inside RunTimers for the think time, so timers and watches of
    // every window fire before it returns.
    return backend_.AnswerBox(*this, request);
}

std::optional<std::u16string> HeadlessWindow::ShowFileDialog(const FileDialogRequest& request) {
    TellShown(TextRole::FileDialog, request.title);
    for (const FileFilter& filter : ParseFileFilter(request.filter))
        TellShown(TextRole::FileDialog, filter.description);
    // The returned path already carries the default extension when the scripted answer had none.
    return backend_.AnswerFileDialog(request);
}

void HeadlessWindow::SetIcon(std::span<const uint8_t> png) {
    icon_ = png;
}

void HeadlessWindow::SetToolTip(int id, std::u16string_view text) {
    ControlState* control = Find(id);
    if (!control)
        return;
    control->toolTip = std::u16string(text);
    TellShown(TextRole::Window, text);
}

std::u16string HeadlessWindow::ToolTip(int id) const {
    const ControlState* control = Find(id);
    return control ? control->toolTip : std::u16string();
}

void HeadlessWindow::FireTimer(int id) {
    // Fired by the backend without a running check, which is why EndDialog and the destructor
    // disarm the window's timers.
    events_.DispatchTimer(id);
}

void HeadlessWindow::FireReadable(int id) {
    events_.DispatchReadable(id);
}

// ---- HeadlessBackend -------------------------------------------------------------------------

HeadlessBackend::HeadlessBackend()
    : clock_(std::make_shared<VirtualClock>()),
      previousClock_(SharedCurrentClock()),
      thread_(std::this_thread::get_id()) {
    // The previous clock is restored in the destructor, so backends must be destroyed in reverse
    // order of creation for each to restore the right clock.
    InstallClock(clock_);
}

HeadlessBackend::~HeadlessBackend() {
    InstallClock(previousClock_);
}

void HeadlessBackend::SetShownTextObserver(ShownTextObserver observer) {
    std::lock_guard lock(ObserverMutex());
    Observer() = std::move(observer);
}

std::unique_ptr<DialogHost> HeadlessBackend::CreateHost(const DialogTemplate& dialogTemplate,
                                                        DialogEvents& events, DialogHost*) {
    // The owner is ignored: windows are not linked to each other here, and nesting follows only
    // from the order of registration.
    return std::make_unique<HeadlessWindow>(*this, dialogTemplate, events);
}

void HeadlessBackend::SetUser(int templateId, UserScript script) {
    users_[templateId] = std::move(script);
}

HeadlessBackend::UserScript HeadlessBackend::UserFor(int templateId) const {
    const auto user = users_.find(templateId);
    // An empty UserScript is returned when none is set, and RunModal then goes straight to
    // closing.
    return user == users_.end() ? UserScript() : user->second;
}

void HeadlessBackend::QueueBoxAnswer(BoxResult answer, Millis thinkTime) {
    std::lock_guard lock(scriptMutex_);
    boxAnswers_.push_back({answer, thinkTime});
}

void HeadlessBackend::QueueFileAnswer(std::optional<std::u16string> path) {
    std::lock_guard lock(scriptMutex_);
    fileAnswers_.push_back(std::move(path));
}

std::size_t HeadlessBackend::PendingBoxAnswers() const {
    std::lock_guard lock(scriptMutex_);
    return boxAnswers_.size();
}

std::size_t HeadlessBackend::PendingFileAnswers() const {
    std::lock_guard lock(scriptMutex_);
    return fileAnswers_.size();
}

std::vector<RecordedBox> HeadlessBackend::Boxes() const {
    std::lock_guard lock(scriptMutex_);
    return boxes_;
}

std::vector<RecordedFileDialog> HeadlessBackend::FileDialogs() const {
    std::lock_guard lock(scriptMutex_);
    return fileDialogs_;
}

void HeadlessBackend::ClearRecords() {
    std::lock_guard lock(scriptMutex_);
    boxes_.clear();
    fileDialogs_.clear();
}

HeadlessWindow* HeadlessBackend::Window(int templateId) const {
    // The search runs from the newest window, so a nested window with the same template id is
    // found before its outer one.
    for (auto window = windows_.rbegin(); window != windows_.rend(); ++window) {
        if ((*window)->Template().id == templateId)
            return *window;
    }
    return nullptr;
}

HeadlessWindow& HeadlessBackend::WindowOf(Dialog& dialog) {
    // dynamic_cast yields null for a host of another backend, which is turned into a logic_error.
    auto* window = dynamic_cast<HeadlessWindow*>(&dialog.Host());
    if (!window)
        throw std::logic_error("the dialog does not run on the headless backend");
    return *window;
}

void HeadlessBackend::Register(HeadlessWindow* window) {
    windows_.push_back(window);
}

void HeadlessBackend::Unregister(HeadlessWindow* window) {
    std::erase(windows_, window);
}

void HeadlessBackend::Arm(HeadlessWindow* window, int id, Millis period) {
    // Example: armed at virtual time 1000 with a period of 50, the timer is first due at 1050.
    const Millis due = clock_->Now() + period;
    for (ArmedTimer& timer : timers_) {
        if (timer.window != window || timer.id != id)
            continue;
        timer.period = period;
        timer.due = due;
        // A fresh order puts a re-armed timer behind the others that are due at the same moment.
        timer.order = ++nextOrder_;
        return;
    }
    timers_.push_back({window, id, period, due, ++nextOrder_});
}

bool HeadlessBackend::Disarm(HeadlessWindow* window, int id) {
    return std::erase_if(timers_, [&](const ArmedTimer& timer) {
               return timer.window == window && timer.id == id;
           }) > 0;
}

void HeadlessBackend::DisarmAll(HeadlessWindow* window) {
    std::erase_if(timers_, [&](const ArmedTimer& timer) { return timer.window == window; });
}

const HeadlessBackend::ArmedTimer* HeadlessBackend::FindTimer(const HeadlessWindow* window,
                                                              int id) const {
    for (const ArmedTimer& timer : timers_) {
        if (timer.window == window && timer.id == id)
            return &timer;
    }
    return nullptr;
}

void HeadlessBackend::WatchFd(HeadlessWindow* window, int id, int fd) {
    if (WatchedDescriptor* watch = FindWatch(window, id)) {
        watch->fd = fd;
        // A replaced descriptor forgets the previous one's record of staying readable, so it can
        // be dispatched at once.
        watch->leftReadableAt.reset();
        return;
    }
    descriptors_.push_back({window, id, fd, false, std::nullopt});
}

bool HeadlessBackend::UnwatchFd(HeadlessWindow* window, int id) {
    return std::erase_if(descriptors_, [&](const WatchedDescriptor& watch) {
               return watch.window == window && watch.id == id;
           }) > 0;
}

void HeadlessBackend::UnwatchAll(HeadlessWindow* window) {
    std::erase_if(descriptors_,
                  [&](const WatchedDescriptor& watch) { return watch.window == window; });
}

HeadlessBackend::WatchedDescriptor* HeadlessBackend::FindWatch(const HeadlessWindow* window,
                                                               int id) {
    for (WatchedDescriptor& watch : descriptors_) {
        if (watch.window == window && watch.id == id)
            return &watch;
    }
    return nullptr;
}

namespace {

// Something to read, the end reached, or an error: what wakes a loop that waits for input.
bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    // poll with a zero timeout never blocks. POLLHUP, POLLERR and POLLNVAL are reported in revents
    // even when not asked for, so an end, an error or an invalid descriptor all count as readable.
    return ::poll(&ready, 1, 0) > 0 && ready.revents != 0;
}

}  // namespace

bool HeadlessBackend::DispatchReadables() {
    // The handlers may watch and unwatch: each watch is looked up again before it runs.
    std::vector<std::pair<HeadlessWindow*, int>> order;
    for (const WatchedDescriptor& watch : descriptors_) order.emplace_back(watch.window, watch.id);
    bool dispatched = false;
    for (const auto& [window, id] : order) {
        WatchedDescriptor* watch = FindWatch(window, id);
        // Skipped are a watch whose handler is still running (a nested loop from a box) and one
        // that stayed readable after its handler at this same virtual instant.
        if (!watch || watch->dispatching || watch->leftReadableAt == clock_->Now())
            continue;
        if (!Readable(watch->fd))
            continue;
        const Millis calledAt = clock_->Now();
        watch->dispatching = true;
        window->FireReadable(id);
        dispatched = true;
        // The handler may have watched or unwatched and so moved or removed entries in
        // descriptors_, so the pointer is looked up again.
        watch = FindWatch(window, id);
        if (!watch)
            continue;
        // If the handler left the data unread and no time passed, the watch is parked until the
        // clock moves. Otherwise RunTimers would see a dispatch on every pass and never advance.
        watch->dispatching = false;
        // Readable again after a handler during which time passed (a box): new input, due now.
        if (Readable(watch->fd) && clock_->Now() == calledAt)
            watch->leftReadableAt = calledAt;
        else
            watch->leftReadableAt.reset();
    }
    return dispatched;
}

void HeadlessBackend::RunTimers(Millis until, const std::function<bool()>& stop) {
    for (;;) {
        // stop is checked before each dispatch, so a handler that ends the run halts the loop
        // before anything else fires.
        if (stop && stop())
            return;
        // Readable descriptors are all served before any timer, and the loop repeats until none
        // was dispatched.
        if (DispatchReadables())
            continue;
        const auto next = std::min_element(
            timers_.begin(), timers_.end(), [](const ArmedTimer& a, const ArmedTimer& b) {
                // The earliest due time goes first, and ties go to the timer armed or fired
                // longest ago.
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        // With no timer due before the limit, the clock still advances to until, so RunFor always
        // consumes its full duration.
        if (next == timers_.end() || next->due > until) {
            clock_->AdvanceTo(until);
            return;
        }
        clock_->AdvanceTo(next->due);
        // The next tick is one period after this one; a step that overruns the period delays
        // it, ticks never pile up.
        next->due = clock_->Now() + next->period;
        // The window and id are copied because the handler may arm or disarm timers, which can
        // move or erase the entry that next points to.
        next->order = ++nextOrder_;
        HeadlessWindow* window = next->window;
        const int id = next->id;
        window->FireTimer(id);
    }
}

void HeadlessBackend::SetBoxHook(BoxHook hook) {
    // The hook is wrapped in a shared_ptr to const, so AnswerBox can keep running a snapshot while
    // SetBoxHook installs a new one.
    auto shared = std::make_shared<const BoxHook>(std::move(hook));
    std::lock_guard lock(scriptMutex_);
    boxHook_ = std::move(shared);
}

BoxResult HeadlessBackend::AnswerBox(const HeadlessWindow& window, const BoxRequest& request) {
    std::shared_ptr<const BoxHook> hook;
    {
        std::lock_guard lock(scriptMutex_);
        hook = boxHook_;
    }
    // Called without the lock: the hook may show what it likes or run the windows' code.
    if (*hook) {
        // A hook that returns nothing leaves the box to the queue or the default, and no queued
        // answer is consumed when the hook decides.
        if (const std::optional<BoxResult> decided = (*hook)(request)) {
            std::lock_guard lock(scriptMutex_);
            boxes_.push_back({request, *decided, clock_->Now(), window.Template().id});
            return *decided;
        }
    }
    // The default is No when the request asks for it and offers a No button. Otherwise it is the
    // first button, Ok or Yes.
    BoxAnswer answer{request.defaultNo && HasNoButton(request.buttons)
                         ? BoxResult::No
                         : FirstButton(request.buttons),
                     Millis(0)};
    {
        std::lock_guard lock(scriptMutex_);
        if (!boxAnswers_.empty()) {
            // A queued answer replaces the default whatever the box's buttons are, and its think
            // time comes with it.
            answer = boxAnswers_.front();
            boxAnswers_.pop_front();
        }
        boxes_.push_back({request, answer.answer, clock_->Now(), window.Template().id});
    }
    // Think time advances the virtual clock only when OnOwnThread holds.
    if (answer.thinkTime.count() > 0 && OnOwnThread()) {
        // The box's own message loop keeps the windows' timers going while it is open.
        RunTimers(clock_->Now() + answer.thinkTime, {});
    }
    return answer.answer;
}

std::optional<std::u16string> HeadlessBackend::AnswerFileDialog(const FileDialogRequest& request) {
    std::lock_guard lock(scriptMutex_);
    std::optional<std::u16string> answer;
    // With no queued answer the dialog is cancelled, and nothing is returned.
    if (!fileAnswers_.empty()) {
        answer = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
    }
    if (answer)
        answer = WithDefaultExtension(*answer, request.defaultExtension);
    // Each file dialog is recorded with the final path, after the extension was added.
    fileDialogs_.push_back({request, answer, clock_->Now()});
    return answer;
}

}  // namespace platform::ui::headless
