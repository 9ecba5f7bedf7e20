// The headless backend: timers on virtual time, scripted users, recorded and scripted boxes and
// file dialogs, and the end of modal runs.
#include "platform/ui/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/dialog.h"
#include "tests/support/test_pipe.h"

namespace platform::ui::headless {
namespace {

using namespace std::chrono_literals;

constexpr int kTemplateId = 300;
constexpr int kSubTemplateId = 301;
constexpr int kGo = 10;
constexpr int kDefault = 11;
constexpr int kEdit = 12;
constexpr int kCombo = 13;
constexpr int kLabel = 14;
constexpr int kHiddenButton = 17;
constexpr int kMissing = 999;

const DialogTemplate& TestTemplate() {
    static const DialogTemplate dialogTemplate{
        kTemplateId,
        u"Test",
        200,
        100,
        u"MS Shell Dlg",
        8,
        false,
        {
            {kGo, ControlKind::PushButton, u"Go", 5, 5, 40, 14},
            {kDefault, ControlKind::PushButton, u"Default", 50, 5, 40, 14, kStyleDefaultButton},
            {kEdit, ControlKind::EditBox, u"", 5, 25, 60, 14, kStyleBorder},
            {kCombo, ControlKind::ComboBox, u"", 70, 25, 60, 50},
            {kLabel, ControlKind::StaticText, u"Label", 5, 45, 40, 9},
            {kHiddenButton, ControlKind::PushButton, u"Hidden", 5, 60, 40, 14, kStyleNone, false},
            {kIdCancel, ControlKind::PushButton, u"Exit", 150, 80, 40, 14},
        },
    };
    return dialogTemplate;
}

const DialogTemplate& SubTemplate() {
    static const DialogTemplate dialogTemplate{
        kSubTemplateId,
        u"Sub",
        100,
        40,
        u"MS Shell Dlg",
        8,
        false,
        {{kIdOk, ControlKind::PushButton, u"OK", 5, 5, 40, 14, kStyleDefaultButton}},
    };
    return dialogTemplate;
}

struct Command {
    int id;
    Notification notification;
    bool operator==(const Command&) const = default;
};

// A dialog whose reactions the test sets.
class TestDialog : public Dialog {
  public:
    TestDialog(const DialogTemplate& dialogTemplate, Backend& backend)
        : Dialog(dialogTemplate, backend) {}
    TestDialog(const DialogTemplate& dialogTemplate, Dialog& owner)
        : Dialog(dialogTemplate, owner) {}

    std::function<void()> onInit;
    std::function<void(int)> onCommand;
    std::function<void(int)> onTimer;
    std::function<void(int)> onReadable;
    bool refuseCancel = false;
    std::vector<Command> commands;

  protected:
    bool OnInitDialog() override {
        if (onInit)
            onInit();
        return true;
    }
    void OnCommand(int id, Notification notification) override {
        commands.push_back({id, notification});
        if (onCommand)
            onCommand(id);
        Dialog::OnCommand(id, notification);
    }
    void OnTimer(int id) override {
        if (onTimer)
            onTimer(id);
    }
    void OnReadable(int id) override {
        if (onReadable)
            onReadable(id);
    }
    void OnCancel() override {
        if (!refuseCancel)
            Dialog::OnCancel();
    }
};

class Headless : public ::testing::Test {
  protected:
    Millis Now() const { return backend_.Now(); }
    void User(HeadlessBackend::UserScript script) {
        backend_.SetUser(kTemplateId, std::move(script));
    }

    HeadlessBackend backend_;
    TestDialog dialog_{TestTemplate(), backend_};
};

// ---- timers -----------------------------------------------------------------------------------

TEST_F(Headless, TimerRepeatsEveryPeriodUntilKilled) {
    std::vector<Millis> ticks;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 100ms); };
    dialog_.onTimer = [&](int) {
        ticks.push_back(Now());
        if (ticks.size() == 3) {
            EXPECT_TRUE(dialog_.KillTimer(7));
        }
    };
    User([&](HeadlessWindow& window) {
        EXPECT_TRUE(window.TimerRunning(7));
        window.RunFor(1000ms);
        EXPECT_FALSE(window.TimerRunning(7));
    });
    dialog_.DoModal();
    EXPECT_EQ(ticks, (std::vector<Millis>{100ms, 200ms, 300ms}));
    EXPECT_EQ(Now(), 1000ms);
    EXPECT_FALSE(dialog_.KillTimer(7));
}

TEST_F(Headless, SettingARunningTimerRestartsItWithTheNewPeriod) {
    std::vector<Millis> ticks;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 100ms); };
    dialog_.onTimer = [&](int) { ticks.push_back(Now()); };
    User([&](HeadlessWindow& window) {
        window.RunFor(250ms);
        dialog_.SetTimer(7, 40ms);
        EXPECT_EQ(window.TimerPeriod(7), 40ms);
        window.RunFor(130ms);
    });
    dialog_.DoModal();
    EXPECT_EQ(ticks, (std::vector<Millis>{100ms, 200ms, 290ms, 330ms, 370ms}));
}

TEST_F(Headless, TimersFireInDueOrderEachAtItsDueTime) {
    std::vector<std::pair<Millis, int>> ticks;
    dialog_.onInit = [&] {
        dialog_.SetTimer(1, 30ms);
        dialog_.SetTimer(2, 20ms);
    };
    dialog_.onTimer = [&](int id) { ticks.emplace_back(Now(), id); };
    User([&](HeadlessWindow& window) { window.RunFor(60ms); });
    dialog_.DoModal();
    const std::vector<std::pair<Millis, int>> expected = {
        {20ms, 2}, {30ms, 1}, {40ms, 2}, {60ms, 1}, {60ms, 2}};
    EXPECT_EQ(ticks, expected);
}

TEST_F(Headless, SleepInsideAStepMovesTimeAndDelaysTheNextTickWithoutPilingUp) {
    std::vector<Millis> ticks;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 100ms); };
    dialog_.onTimer = [&](int) {
        ticks.push_back(Now());
        CurrentClock().Sleep(150ms);
    };
    User([&](HeadlessWindow& window) { window.RunFor(450ms); });
    dialog_.DoModal();
    EXPECT_EQ(ticks, (std::vector<Millis>{100ms, 250ms, 400ms}));
    EXPECT_EQ(Now(), 550ms);
}

TEST_F(Headless, PeriodsBelowTenMillisecondsAreRaisedToTen) {
    int ticks = 0;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 0ms); };
    dialog_.onTimer = [&](int) { ++ticks; };
    User([&](HeadlessWindow& window) {
        EXPECT_EQ(window.TimerPeriod(7), 10ms);
        window.RunFor(100ms);
    });
    dialog_.DoModal();
    EXPECT_EQ(ticks, 10);
}

// Ending the run kills the timers, later calls on the window are ignored, and no more time passes.
TEST_F(Headless, EndOfTheRunKillsTheTimersAndLaterOnesAreIgnored) {
    int ticks = 0;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 100ms); };
    dialog_.onTimer = [&](int) { ++ticks; };
    User([&](HeadlessWindow& window) {
        window.RunFor(150ms);
        // Esc ends the run at 150 ms, after the single tick at 100 ms.
        window.PressEscape();
        window.RunFor(1000ms);  // the window is gone: no time passes, nothing fires
    });
    EXPECT_EQ(dialog_.DoModal(), kIdCancel);
    HeadlessWindow& window = HeadlessBackend::WindowOf(dialog_);
    EXPECT_FALSE(window.TimerRunning(7));
    // After the run SetTimer is ignored, so the window keeps no timer.
    dialog_.SetTimer(7, 100ms);
    EXPECT_FALSE(window.TimerRunning(7));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Now(), 150ms);
}

TEST_F(Headless, EndingTheRunInsideATimerStepStopsTimeThere) {
    dialog_.onInit = [&] { dialog_.SetTimer(7, 100ms); };
    dialog_.onTimer = [&](int) {
        // Ticks fall at 100, 200 and 300 ms. Ending the run at 300 ms stops RunFor(10s) there, and
        // DoModal returns the EndDialog value.
        if (Now() == 300ms)
            dialog_.EndDialog(42);
    };
    User([&](HeadlessWindow& window) { window.RunFor(10s); });
    EXPECT_EQ(dialog_.DoModal(), 42);
    EXPECT_EQ(Now(), 300ms);
}

TEST_F(Headless, RunUntilStopsAsSoonAsTheConditionHoldsOrAtTheLimit) {
    int ticks = 0;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 20ms); };
    dialog_.onTimer = [&](int) { ++ticks; };
    User([&](HeadlessWindow& window) {
        // With a 20 ms timer the fifth tick falls at 100 ms, where RunUntil stops and returns
        // true. The second call never sees 100 ticks, so it returns false at its 200 ms limit,
        // which is 300 ms.
        EXPECT_TRUE(window.RunUntil([&] { return ticks == 5; }, 1s));
        EXPECT_EQ(Now(), 100ms);
        EXPECT_FALSE(window.RunUntil([&] { return ticks == 100; }, 200ms));
        EXPECT_EQ(Now(), 300ms);
    });
    dialog_.DoModal();
}

// A message box opened inside a timer step keeps the other timers going for the user's think
// time; the step itself is never entered again while its box is open, whether or not it stopped
// its own timer first.
TEST_F(Headless, BoxInsideATimerStepLetsOtherTimersFireButNeverReentersTheStep) {
    // Each variant gets a new backend and dialog, so the clock and the recordings start from zero
    // both times.
    for (const bool stepStopsItsTimer : {true, false}) {
        SCOPED_TRACE(stepStopsItsTimer);
        HeadlessBackend backend;
        TestDialog dialog(TestTemplate(), backend);
        std::vector<Millis> stepEntries;
        std::vector<Millis> otherTicks;
        // depth counts nested entries into the timer-1 step. deepest staying at 1 shows the step
        // was never entered again while it was inside Show.
        int depth = 0;
        int deepest = 0;
        dialog.onInit = [&] {
            dialog.SetTimer(1, 100ms);
            dialog.SetTimer(2, 30ms);
        };
        dialog.onTimer = [&](int id) {
            if (id == 2) {
                otherTicks.push_back(backend.Now());
                return;
            }
            if (stepStopsItsTimer)
                dialog.KillTimer(1);
            stepEntries.push_back(backend.Now());
            deepest = std::max(deepest, ++depth);
            // The first box takes 500 ms of virtual think time, from 100 to 600 ms, and timer 2
            // keeps firing inside it.
            dialog.Show({u"Check Result", u"Frimware Update Message", BoxIcon::Information});
            --depth;
            // Restarting at 600 ms puts the next step at 700 ms. The variant that never stopped
            // its timer expects its next step at the same 700 ms.
            if (stepStopsItsTimer)
                dialog.SetTimer(1, 100ms);
        };
        // Only the first box has a delay. Each later step, at 800, 900 and 1000 ms, shows a box
        // that takes no think time.
        backend.QueueBoxAnswer(BoxResult::Ok, 500ms);  // later boxes: answered at once
        backend.SetUser(kTemplateId, [](HeadlessWindow& window) { window.RunFor(1000ms); });
        dialog.DoModal();

        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(stepEntries, (std::vector<Millis>{100ms, 700ms, 800ms, 900ms, 1000ms}));
        std::vector<Millis> everyThirty;
        // everyThirty holds 30, 60, … 990 ms, because 1000 is not a multiple of 30.
        for (Millis t = 30ms; t <= 1000ms; t += 30ms) everyThirty.push_back(t);
        EXPECT_EQ(otherTicks, everyThirty);  // 120 ms to 600 ms while the box was open
        ASSERT_EQ(backend.Boxes().size(), 5u);
        // The second box is recorded at 700 ms, after the first box's 500 ms think time.
        EXPECT_EQ(backend.Boxes()[1].shownAt, 700ms);
    }
}

// The backend's constructor makes its virtual clock the current clock, and its destructor puts
// back the one that was current before. The Sleep moves that virtual clock.
TEST(HeadlessClock, BackendInstallsItsVirtualClockAndRestoresThePreviousOne) {
    const std::shared_ptr<Clock> before = SharedCurrentClock();
    {
        HeadlessBackend backend;
        EXPECT_EQ(&CurrentClock(), &backend.Clock());
        CurrentClock().Sleep(120ms);
        EXPECT_EQ(backend.Now(), 120ms);
    }
    EXPECT_EQ(SharedCurrentClock(), before);
}

// ---- message boxes and file dialogs -----------------------------------------------------------

TEST_F(Headless, BoxesAreRecordedInOrderAndAnsweredFromTheScript) {
    // Answers are used in queue order, one per box. The third box finds the queue empty and gets
    // its first button.
    backend_.QueueBoxAnswer(BoxResult::No);
    backend_.QueueBoxAnswer(BoxResult::Cancel);
    BoxRequest question{u"Overwrite?", u"Frimware Update Message", BoxIcon::Question,
                        BoxButtons::YesNoCancel};
    // The two fields after the buttons set ownedByMainWindow false and topMost true, as the checks
    // on boxes[2] read back.
    BoxRequest plain{u"=====", u"OSTREL V3", BoxIcon::None, BoxButtons::Ok, false, true};
    EXPECT_EQ(dialog_.Show(question), BoxResult::No);
    // Moving the clock between boxes shows that shownAt is read at each Show.
    backend_.Clock().Advance(5ms);
    EXPECT_EQ(dialog_.Show(question), BoxResult::Cancel);
    EXPECT_EQ(dialog_.Show(plain), BoxResult::Ok);

    const std::vector<RecordedBox> boxes = backend_.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].request.text, u"Overwrite?");
    EXPECT_EQ(boxes[0].request.icon, BoxIcon::Question);
    EXPECT_EQ(boxes[0].answer, BoxResult::No);
    EXPECT_EQ(boxes[1].shownAt, 5ms);
    EXPECT_EQ(boxes[2].request.caption, u"OSTREL V3");
    EXPECT_FALSE(boxes[2].request.ownedByMainWindow);
    EXPECT_TRUE(boxes[2].request.topMost);
    // The record also keeps the template id of the dialog the box was shown from.
    EXPECT_EQ(boxes[2].templateId, kTemplateId);
    // Every queued answer was used, and PendingBoxAnswers counts what is left.
    EXPECT_EQ(backend_.PendingBoxAnswers(), 0u);
}

TEST_F(Headless, UnscriptedBoxesAreAnsweredWithTheirFirstButton) {
    // An unscripted box answers with the first button of its set: Ok for Ok and OkCancel, and Yes
    // for both Yes/No sets.
    const std::pair<BoxButtons, BoxResult> cases[] = {
        {BoxButtons::Ok, BoxResult::Ok},
        {BoxButtons::OkCancel, BoxResult::Ok},
        {BoxButtons::YesNo, BoxResult::Yes},
        {BoxButtons::YesNoCancel, BoxResult::Yes},
    };
    for (const auto& [buttons, answer] : cases) {
        EXPECT_EQ(dialog_.Show({u"t", u"c", BoxIcon::None, buttons}), answer);
    }
}

TEST_F(Headless, UnscriptedQuestionsWhoseDefaultIsNoAreAnsweredNo) {
    for (const BoxButtons buttons : {BoxButtons::YesNo, BoxButtons::YesNoCancel}) {
        BoxRequest question{u"Replace?", u"c", BoxIcon::Question, buttons};
        // defaultNo changes the unscripted answer to No. A queued answer still wins, as the third
        // box shows.
        question.defaultNo = true;
        EXPECT_EQ(dialog_.Show(question), BoxResult::No);
    }
    backend_.QueueBoxAnswer(BoxResult::Yes);
    BoxRequest answered{u"Replace?", u"c", BoxIcon::Question, BoxButtons::YesNo};
    answered.defaultNo = true;
    EXPECT_EQ(dialog_.Show(answered), BoxResult::Yes);
    ASSERT_EQ(backend_.Boxes().size(), 3u);
    EXPECT_TRUE(backend_.Boxes()[2].request.defaultNo);
}

TEST_F(Headless, BoxFromAnotherThreadIsRecordedAndAnsweredWithoutRunningTimers) {
    // For a box from another thread the 500 ms think time is not spent on the virtual clock. Now
    // stays at 0 and no timer runs, but the answer still comes from the queue.
    backend_.QueueBoxAnswer(BoxResult::Ok, 500ms);
    BoxResult answer = BoxResult::Cancel;
    // join comes before the checks, so answer is written before it is read.
    std::thread worker([&] { answer = dialog_.Show({u"Open failed", u"Open failed"}); });
    worker.join();
    EXPECT_EQ(answer, BoxResult::Ok);
    EXPECT_EQ(backend_.Boxes().size(), 1u);
    EXPECT_EQ(Now(), 0ms);
}

TEST_F(Headless, FileDialogsAnswerFromTheScriptAddingTheDefaultExtension) {
    // A queued nullopt answers the dialog as Cancel.
    backend_.QueueFileAnswer(u"/data/eeprom");
    backend_.QueueFileAnswer(std::nullopt);
    backend_.QueueFileAnswer(u"/data/fw.bin");
    FileDialogRequest save{FileDialogKind::Save, u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||",
                           u"Dat"};
    FileDialogRequest open{FileDialogKind::Open, u"Eeprom/Flash Image File (*.Bin)|*.bin||",
                           u"Bin"};
    // "/data/eeprom" has no extension, so the request's default "Dat" is added after a dot.
    // "/data/fw.bin" already has one and comes back unchanged.
    EXPECT_EQ(dialog_.ShowFileDialog(save), u"/data/eeprom.Dat");
    EXPECT_EQ(dialog_.ShowFileDialog(open), std::nullopt);
    EXPECT_EQ(dialog_.ShowFileDialog(open), u"/data/fw.bin");
    EXPECT_EQ(dialog_.ShowFileDialog(open), std::nullopt);  // nothing scripted: Cancel

    const std::vector<RecordedFileDialog> dialogs = backend_.FileDialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].request.kind, FileDialogKind::Save);
    // The recorded Save request has overwritePrompt set, though the test did not set it.
    EXPECT_TRUE(dialogs[0].request.overwritePrompt);
    EXPECT_EQ(dialogs[0].request.filter, save.filter);
    EXPECT_EQ(dialogs[0].answer, u"/data/eeprom.Dat");
    EXPECT_EQ(dialogs[3].answer, std::nullopt);
}

// ---- the user ---------------------------------------------------------------------------------

TEST_F(Headless, ClicksReachOnlyButtonsTheUserCanPress) {
    User([&](HeadlessWindow& window) {
        // Click returns whether the click reached the dialog. None of the false cases below
        // records a command, as the final check on commands confirms.
        EXPECT_TRUE(window.Click(kGo));
        dialog_.EnableItem(kGo, false);
        EXPECT_FALSE(window.Click(kGo));            // disabled
        EXPECT_FALSE(window.Click(kHiddenButton));  // hidden, even when enabled
        EXPECT_FALSE(window.Click(kLabel));         // not a button
        EXPECT_FALSE(window.Click(kMissing));
        EXPECT_TRUE(window.Click(kIdCancel));
        // After Exit the run has ended, and Click on any control returns false.
        EXPECT_FALSE(window.Click(kDefault));  // the window is gone
    });
    EXPECT_EQ(dialog_.DoModal(), kIdCancel);
    EXPECT_EQ(dialog_.commands, (std::vector<Command>{{kGo, Notification::Clicked},
                                                      {kIdCancel, Notification::Clicked}}));
}

TEST_F(Headless, ChoosingAListLineSelectsItThenSendsTheSelectionChange) {
    int selectionSeenByHandler = -2;
    dialog_.onInit = [&] {
        dialog_.ComboAdd(kCombo, u"0x00");
        dialog_.ComboAdd(kCombo, u"0x04");
    };
    dialog_.onCommand = [&](int id) {
        if (id == kCombo)
            selectionSeenByHandler = dialog_.ComboSelection(kCombo);
    };
    User([&](HeadlessWindow& window) {
        // Only two lines were added, so index 2 is out of range and is refused without a command.
        EXPECT_FALSE(window.ChooseComboItem(kCombo, 2));
        EXPECT_TRUE(window.ChooseComboItem(kCombo, 1));
        window.PressEscape();
    });
    dialog_.DoModal();
    // The selection is made before SelectionChange is sent, so the handler already reads 1.
    EXPECT_EQ(selectionSeenByHandler, 1);
    EXPECT_EQ(dialog_.commands.front(), (Command{kCombo, Notification::SelectionChange}));
}

TEST_F(Headless, TypingGoesOnlyIntoUsableTextFields) {
    User([&](HeadlessWindow& window) {
        // Typing moves the focus into the field and sends no command.
        EXPECT_TRUE(window.TypeText(kEdit, u"0x1A"));
        EXPECT_EQ(window.FocusedControl(), kEdit);
        EXPECT_FALSE(window.TypeText(kGo, u"x"));
        dialog_.EnableItem(kEdit, false);
        EXPECT_FALSE(window.TypeText(kEdit, u"0x1B"));
    });
    dialog_.DoModal();
    EXPECT_EQ(dialog_.GetItemText(kEdit), u"0x1A");
    // The script returns without ending the run, so the backend ends it with Esc. That Esc is the
    // one command recorded.
    EXPECT_TRUE(dialog_.commands.size() == 1u);  // only the Esc that ended the run
}

TEST_F(Headless, EscCloseBoxAndExitEndTheRunWithCancelWhileTimersRun) {
    const std::function<bool(HeadlessWindow&)> ways[] = {
        [](HeadlessWindow& w) { return w.PressEscape(); },
        [](HeadlessWindow& w) { return w.PressClose(); },
        [](HeadlessWindow& w) { return w.Click(kIdCancel); },
    };
    // Each way gets a new backend, so each one starts at virtual 0.
    for (const auto& end : ways) {
        HeadlessBackend backend;
        TestDialog dialog(TestTemplate(), backend);
        int ticks = 0;
        // With a 1000 ms timer and 2500 ms of run time, ticks fall at 1000 and 2000 ms, which is
        // two before the run is ended.
        dialog.onInit = [&] { dialog.SetTimer(4102, 1000ms); };
        dialog.onTimer = [&](int) { ++ticks; };
        backend.SetUser(kTemplateId, [&](HeadlessWindow& window) {
            window.RunFor(2500ms);
            EXPECT_TRUE(end(window));
            // The end takes effect at once: IsRunning is already false before the script returns.
            EXPECT_FALSE(window.IsRunning());
        });
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
        EXPECT_EQ(ticks, 2);
        EXPECT_FALSE(HeadlessBackend::WindowOf(dialog).TimerRunning(4102));
    }
}

TEST_F(Headless, EnterPressesTheFocusedButtonElseTheDefaultButton) {
    User([&](HeadlessWindow& window) {
        // With the focus on Go, Enter presses Go. With the focus on the edit box, which is no
        // button, Enter presses the default button. Once the default button is disabled, Enter
        // finds no button and returns false.
        dialog_.FocusItem(kGo);
        EXPECT_TRUE(window.PressEnter());
        dialog_.FocusItem(kEdit);
        EXPECT_TRUE(window.PressEnter());
        dialog_.EnableItem(kDefault, false);
        EXPECT_FALSE(window.PressEnter());
    });
    dialog_.DoModal();
    EXPECT_EQ(dialog_.commands[0].id, kGo);
    EXPECT_EQ(dialog_.commands[1].id, kDefault);
    EXPECT_EQ(dialog_.commands.size(), 3u);  // and the Esc at the end
}

// With no script for the template, the run is cancelled straight after OnInitDialog, and time does
// not move.
TEST_F(Headless, WithoutAUserScriptTheUserCancelsAtOnce) {
    bool initialised = false;
    dialog_.onInit = [&] { initialised = true; };
    EXPECT_EQ(dialog_.DoModal(), kIdCancel);
    EXPECT_TRUE(initialised);
    EXPECT_EQ(Now(), 0ms);
}

TEST_F(Headless, ADialogThatRefusesToCloseEndsAsAbandoned) {
    dialog_.refuseCancel = true;
    dialog_.onInit = [&] { dialog_.SetTimer(7, 100ms); };
    User([&](HeadlessWindow& window) {
        // Esc is delivered, so the call returns true, but OnCancel refuses and the run goes on.
        // When the script returns with the run still open, DoModal gives kRunAbandoned and the
        // timers are stopped.
        EXPECT_TRUE(window.PressEscape());
        EXPECT_TRUE(window.IsRunning());
    });
    EXPECT_EQ(dialog_.DoModal(), kRunAbandoned);
    EXPECT_FALSE(HeadlessBackend::WindowOf(dialog_).TimerRunning(7));
}

TEST_F(Headless, EndingTheRunWhileInitialisingSkipsTheUser) {
    bool userRan = false;
    // The run ends during initialisation, so the user script is never called, and Ended reports
    // the end on the window.
    dialog_.onInit = [&] { dialog_.EndDialog(5); };
    User([&](HeadlessWindow&) { userRan = true; });
    EXPECT_EQ(dialog_.DoModal(), 5);
    EXPECT_FALSE(userRan);
    EXPECT_TRUE(HeadlessBackend::WindowOf(dialog_).Ended());
}

TEST_F(Headless, OwnerTimersKeepFiringWhileASubDialogRunsModally) {
    std::vector<Millis> ownerTicks;
    int subResult = 0;
    dialog_.onInit = [&] { dialog_.SetTimer(4105, 20ms); };
    dialog_.onTimer = [&](int) { ownerTicks.push_back(Now()); };
    // Clicking Go opens a sub-dialog modally from inside OnCommand. Its own script, keyed by the
    // sub template, gets the sub's window.
    dialog_.onCommand = [&](int id) {
        if (id != kGo)
            return;
        TestDialog sub(SubTemplate(), dialog_);
        subResult = sub.DoModal();
    };
    backend_.SetUser(kSubTemplateId, [&](HeadlessWindow& sub) {
        EXPECT_EQ(backend_.Window(kSubTemplateId), &sub);
        // Only the sub's 100 ms of RunFor moves time, and the owner's 20 ms timer fires through it
        // at 20, 40, 60, 80 and 100 ms.
        sub.RunFor(100ms);
        EXPECT_TRUE(sub.PressEnter());  // the default button: OK
    });
    User([&](HeadlessWindow& window) {
        window.Click(kGo);
        window.PressEscape();
    });
    dialog_.DoModal();
    EXPECT_EQ(subResult, kIdOk);
    EXPECT_EQ(ownerTicks, (std::vector<Millis>{20ms, 40ms, 60ms, 80ms, 100ms}));
    // Once the sub's run has ended and the sub object is gone, its window is no longer found by
    // template id.
    EXPECT_EQ(backend_.Window(kSubTemplateId), nullptr);
}

TEST_F(Headless, WindowStartsWithTheTemplatesControlsAndTexts) {
    // The window can be reached before DoModal and is built from the template.
    const HeadlessWindow& window = HeadlessBackend::WindowOf(dialog_);
    ASSERT_EQ(window.Controls().size(), TestTemplate().controls.size());
    EXPECT_EQ(window.Control(kLabel)->text, u"Label");
    EXPECT_FALSE(window.Control(kHiddenButton)->visible);
    EXPECT_EQ(window.Control(kMissing), nullptr);
    EXPECT_FALSE(window.HasIcon());
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    // HasIcon turns true once SetIcon is given icon data.
    dialog_.SetIcon(png);
    EXPECT_TRUE(window.HasIcon());
}

// ---- descriptor watches on virtual time ---------------------------------------------------------

constexpr int kWatch = 1;

// Something written by a timer step is read at the virtual time of that step, not at the next
// timer's: the loop looks at its descriptors before time moves on.
TEST_F(Headless, AWatchedDescriptorIsDispatchedAtTheVirtualTimeItBecameReadable) {
    // Put makes the read end readable and Drain empties it, as the wake times show.
    test_support::TestPipe pipe;
    std::vector<Millis> wakes;
    dialog_.onInit = [&] {
        dialog_.WatchDescriptor(kWatch, pipe.Reader());
        dialog_.SetTimer(7, 30ms);
    };
    dialog_.onTimer = [&](int) {
        // The timer writes at 60 ms, and the read happens at 60 ms rather than at the 90 ms tick.
        if (Now() == 60ms)
            pipe.Put();
    };
    dialog_.onReadable = [&](int) {
        pipe.Drain();
        wakes.push_back(Now());
    };
    User([&](HeadlessWindow& window) {
        EXPECT_TRUE(window.DescriptorWatched(kWatch));
        // The data is written before any time passes, so the first dispatch happens at 0 ms.
        pipe.Put();  // waiting already when the user's time starts
        window.RunFor(100ms);
        // RunFor(5) moves the clock to 105 ms. Data written there is dispatched at 105 ms, when
        // the last RunFor begins and before the clock moves on.
        window.RunFor(5ms);
        pipe.Put();
        window.RunFor(5ms);
    });
    dialog_.DoModal();
    EXPECT_EQ(wakes, (std::vector<Millis>{0ms, 60ms, 105ms}));
}

// A handler that shows a box runs the box's loop: new data meanwhile does not call the handler
// inside itself, but once it has returned.
TEST_F(Headless, AHandlerIsNotDispatchedInsideItselfWhileItsBoxIsOpen) {
    test_support::TestPipe pipe;
    std::vector<Millis> wakes;
    int depth = 0;
    int deepest = 0;
    dialog_.onInit = [&] {
        dialog_.WatchDescriptor(kWatch, pipe.Reader());
        dialog_.SetTimer(7, 10ms);
    };
    dialog_.onTimer = [&](int) {
        // The 10 ms timer keeps running inside the box. At 20 ms it writes while the handler is
        // still inside Show.
        if (Now() == 20ms)
            pipe.Put();  // while the box is open
    };
    dialog_.onReadable = [&](int) {
        deepest = std::max(deepest, ++depth);
        pipe.Drain();
        wakes.push_back(Now());
        // Only the first wake shows a box, and that box is answered after 50 ms of virtual time.
        if (wakes.size() == 1) {
            BoxRequest request;
            request.text = u"wait";
            dialog_.Show(request);
        }
        --depth;
    };
    backend_.QueueBoxAnswer(BoxResult::Ok, 50ms);
    User([&](HeadlessWindow& window) {
        pipe.Put();
        window.RunFor(100ms);
    });
    dialog_.DoModal();
    EXPECT_EQ(deepest, 1);
    // The data written at 20 ms is read at 50 ms, once the first call has returned. deepest
    // staying at 1 shows there was no nested call.
    EXPECT_EQ(wakes, (std::vector<Millis>{0ms, 50ms}));
}

// A handler that leaves its descriptor readable is called again only once time has moved on: the
// window does not spin on it.
TEST_F(Headless, ADescriptorLeftReadableIsDispatchedAgainOnlyAfterTimeMovedOn) {
    test_support::TestPipe pipe;
    std::vector<Millis> wakes;
    dialog_.onInit = [&] { dialog_.WatchDescriptor(kWatch, pipe.Reader()); };
    // The handler never drains, so the pipe stays readable the whole time.
    dialog_.onReadable = [&](int) { wakes.push_back(Now()); };
    User([&](HeadlessWindow& window) {
        pipe.Put();
        window.RunFor(100ms);
        window.RunFor(100ms);
    });
    dialog_.DoModal();
    // The first call is at 0 ms and is not repeated at 0 ms. The next call comes at 100 ms, when
    // the second RunFor starts after time has moved. There is none at 200 ms, where the run ends.
    EXPECT_EQ(wakes, (std::vector<Millis>{0ms, 100ms}));
}

TEST_F(Headless, WatchesEndWithTheRunAndAreIgnoredAfterIt) {
    test_support::TestPipe pipe;
    int wakes = 0;
    dialog_.onInit = [&] { dialog_.WatchDescriptor(kWatch, pipe.Reader()); };
    dialog_.onReadable = [&](int) { ++wakes; };
    User([&](HeadlessWindow& window) {
        EXPECT_TRUE(window.DescriptorWatched(kWatch));
        window.PressEscape();
        // Ending the run drops the watch at once.
        EXPECT_FALSE(window.DescriptorWatched(kWatch));
    });
    dialog_.DoModal();
    HeadlessWindow& window = HeadlessBackend::WindowOf(dialog_);
    // A watch set after the run is not registered, and RunFor on the ended window dispatches
    // nothing even though data is waiting.
    dialog_.WatchDescriptor(kWatch, pipe.Reader());
    EXPECT_FALSE(window.DescriptorWatched(kWatch));
    pipe.Put();
    window.RunFor(10ms);
    EXPECT_EQ(wakes, 0);
}

}  // namespace
}  // namespace platform::ui::headless
