// Control behaviour shared by both backends: what a handler reads back after it changed a
// control must not depend on the toolkit behind the window.
#include "tests/ui/backend_conformance.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "tests/support/test_pipe.h"

namespace platform::ui {
namespace {

// The ids the tests address the template's controls by, each used once; kMissing is in no template
// entry, so calls with it take the path for an id the window does not have.
constexpr int kButton = 10;
constexpr int kLabel = 11;
constexpr int kEdit = 12;
constexpr int kCombo = 13;
constexpr int kGroup = 14;
constexpr int kProgressBar = 15;
constexpr int kRich = 16;
constexpr int kHiddenButton = 17;
constexpr int kHiddenEdit = 18;
constexpr int kHiddenCombo = 19;
constexpr int kHiddenBar = 20;
constexpr int kHiddenRich = 21;
constexpr int kHiddenLabel = 22;
constexpr int kMissing = 999;

// Built once as a function-local static and shared by both fixtures. The last field of each
// control decides whether it starts visible: the tests expect the entries with false
// (kHiddenButton and the kHidden ids) to read back as not visible. The entry with kNoControlId is
// a label the program cannot address, used by the test of idless controls.
const DialogTemplate& ConformanceTemplate() {
    static const DialogTemplate dialogTemplate{
        500,
        u"Conformance",
        200,
        120,
        u"MS Shell Dlg",
        8,
        false,
        {
            {kButton, ControlKind::PushButton, u"Go", 5, 5, 40, 14, kStyleNone, true},
            {kLabel, ControlKind::StaticText, u"Label:", 50, 7, 40, 9, kStyleNone, true},
            {kEdit, ControlKind::EditBox, u"", 95, 5, 60, 14, kStyleBorder, true},
            {kCombo, ControlKind::ComboBox, u"", 5, 25, 100, 60, kStyleVScroll, true},
            {kGroup, ControlKind::GroupBox, u"Frame", 5, 45, 190, 30, kStyleNone, true},
            {kProgressBar, ControlKind::ProgressBar, u"", 10, 55, 180, 14, kStyleBorder, true},
            {kRich, ControlKind::RichEdit, u"", 5, 80, 100, 30, kStyleMultiLine, true},
            {kHiddenButton, ControlKind::PushButton, u"Hidden", 110, 80, 40, 14, kStyleNone, false},
            {kNoControlId, ControlKind::StaticText, u"no id", 155, 80, 40, 9, kStyleNone, true},
            {kHiddenEdit, ControlKind::EditBox, u"", 5, 5, 40, 14, kStyleBorder, false},
            {kHiddenCombo, ControlKind::ComboBox, u"", 50, 5, 60, 50, kStyleVScroll, false},
            {kHiddenBar, ControlKind::ProgressBar, u"", 5, 25, 100, 14, kStyleBorder, false},
            {kHiddenRich, ControlKind::RichEdit, u"", 5, 45, 100, 30, kStyleMultiLine, false},
            {kHiddenLabel, ControlKind::StaticText, u"Later:", 110, 45, 40, 9, kStyleNone, false},
        },
    };
    return dialogTemplate;
}

// Records the commands that reach it.
class RecordingDialog : public Dialog {
  public:
    using Dialog::Dialog;
    // The ids OnCommand received, in the order they arrived; EnterAndSpace compares the whole
    // vector.
    std::vector<int> commands;

  protected:
    // Records and then passes the command on, so the base class still handles it as it would for
    // an unrecorded dialog.
    void OnCommand(int id, Notification notification) override {
        commands.push_back(id);
        Dialog::OnCommand(id, notification);
    }
};

// Records the descriptor watches that wake it and runs the test's handler for each.
class WatchingDialog : public Dialog {
  public:
    using Dialog::Dialog;
    // The watch ids that woke the dialog, one entry per OnReadable call.
    std::vector<int> readable;
    std::function<void(int)> onReadable;

  protected:
    // The id is recorded before the handler runs, so a wake still counts when the handler
    // unwatches or rewatches from inside.
    void OnReadable(int id) override {
        readable.push_back(id);
        if (onReadable)
            onReadable(id);
    }
};

// backend_ is declared before dialog_ because dialog_ is built on *backend_: members are built in
// declaration order, and destroyed in reverse, so the dialog goes before its backend.
class Conformance : public ::testing::Test {
  protected:
    std::unique_ptr<Backend> backend_ = MakeConformanceBackend();
    RecordingDialog dialog_{ConformanceTemplate(), *backend_};
};

// The text mixes ASCII and CJK so that a backend losing non-ASCII UTF-16 would fail on all five
// control kinds.
TEST_F(Conformance, TextsOfEveryKindReadBackAsSet) {
    EXPECT_EQ(dialog_.GetItemText(kButton), u"Go");
    EXPECT_EQ(dialog_.GetItemText(kLabel), u"Label:");
    EXPECT_EQ(dialog_.GetItemText(kGroup), u"Frame");
    for (int id : {kButton, kLabel, kEdit, kCombo, kGroup}) {
        SCOPED_TRACE(id);
        dialog_.SetItemText(id, u"0x1d57 版本");
        EXPECT_EQ(dialog_.GetItemText(id), u"0x1d57 版本");
    }
}

// The limit counts UTF-16 units: 9 keeps "0x0000012" of the 11-unit "0x000001234", a limit past
// the length gives the whole text, and 0 gives an empty string.
TEST_F(Conformance, TextReadWithALimitIsCutToThatManyUnits) {
    dialog_.SetItemText(kEdit, u"0x000001234");
    EXPECT_EQ(dialog_.GetItemText(kEdit, 9), u"0x0000012");
    EXPECT_EQ(dialog_.GetItemText(kEdit, 50), u"0x000001234");
    EXPECT_EQ(dialog_.GetItemText(kEdit, 0), u"");
}

// Each of the three line ends, "\n", "\r\n" and a lone "\r", reads back as "\r\n", so the four
// lines come back with three CRLFs.
TEST_F(Conformance, MultiLineBoxGivesItsLinesBackWithCrLf) {
    dialog_.SetItemText(kRich, u"0x01 0x02\n0x03\r\n0x04\r0x05");
    EXPECT_EQ(dialog_.GetItemText(kRich), u"0x01 0x02\r\n0x03\r\n0x04\r\n0x05");
}

// Setters with an id that names no control do nothing, and getters give the empty answer: an empty
// text, false, -1 for combo indices and 0 lines.
TEST_F(Conformance, MissingIdsAndIdlessControlsAreIgnored) {
    for (int id : {kMissing, kNoControlId}) {
        SCOPED_TRACE(id);
        dialog_.SetItemText(id, u"x");
        dialog_.EnableItem(id, false);
        dialog_.ShowItem(id, true);
        dialog_.ComboReset(id);
        dialog_.ProgressSetPosition(id, 5);
        dialog_.FocusItem(id);
        dialog_.SelectItemText(id, 0, -1);
        EXPECT_EQ(dialog_.GetItemText(id), u"");
        EXPECT_FALSE(dialog_.IsItemEnabled(id));
        EXPECT_FALSE(dialog_.IsItemVisible(id));
        EXPECT_EQ(dialog_.ComboAdd(id, u"line"), -1);
        EXPECT_EQ(dialog_.ComboSelect(id, 0), -1);
        EXPECT_EQ(dialog_.ComboSelection(id), -1);
        EXPECT_EQ(dialog_.ComboCount(id), 0);
    }
}

// A control hidden by the template still starts enabled; enabling it does not show it, and
// disabling a visible one does not hide it.
TEST_F(Conformance, VisibilityFollowsTheTemplateAndEnablingChangesNothingElse) {
    EXPECT_TRUE(dialog_.IsItemVisible(kButton));
    EXPECT_FALSE(dialog_.IsItemVisible(kHiddenButton));
    EXPECT_TRUE(dialog_.IsItemEnabled(kHiddenButton));

    dialog_.EnableItem(kButton, false);
    dialog_.EnableItem(kHiddenButton, true);
    EXPECT_FALSE(dialog_.IsItemEnabled(kButton));
    EXPECT_TRUE(dialog_.IsItemVisible(kButton));
    EXPECT_FALSE(dialog_.IsItemVisible(kHiddenButton));

    dialog_.ShowItem(kLabel, false);
    EXPECT_FALSE(dialog_.IsItemVisible(kLabel));
    dialog_.ShowItem(kLabel, true);
    EXPECT_TRUE(dialog_.IsItemVisible(kLabel));
}

// A control that the template hides keeps whatever the program sets while hidden (a window may
// build it only when it is first shown), and shows that once shown.
TEST_F(Conformance, AHiddenControlKeepsWhatTheProgramSetsAndShowsItOnceShown) {
    // Covers every kind of hidden control. The position 20 is past the range 0 to 12, so
    // expectState looks for 12.
    auto setWhileHidden = [&] {
        dialog_.SetItemText(kHiddenEdit, u"0x1fff");
        dialog_.EnableItem(kHiddenEdit, false);
        dialog_.SetItemText(kHiddenRich, u"a\nb\rc");
        dialog_.SetItemText(kHiddenLabel, u"版本:");
        dialog_.ComboAdd(kHiddenCombo, u"0x00");
        dialog_.ComboAdd(kHiddenCombo, u"0x04");
        dialog_.ComboAdd(kHiddenCombo, u"0x0A");
        dialog_.ComboSelect(kHiddenCombo, 1);
        dialog_.ProgressSetRange(kHiddenBar, 0, 12);
        dialog_.ProgressSetPosition(kHiddenBar, 20);
    };
    // Run twice, before and after showing, so a window that builds its controls late must replay
    // what was set. The rich edit's "\n" and "\r" come back as "\r\n".
    auto expectState = [&] {
        EXPECT_EQ(dialog_.GetItemText(kHiddenEdit), u"0x1fff");
        EXPECT_FALSE(dialog_.IsItemEnabled(kHiddenEdit));
        EXPECT_EQ(dialog_.GetItemText(kHiddenRich), u"a\r\nb\r\nc");
        EXPECT_EQ(dialog_.GetItemText(kHiddenLabel), u"版本:");
        EXPECT_TRUE(dialog_.IsItemEnabled(kHiddenLabel));
        EXPECT_EQ(dialog_.ComboCount(kHiddenCombo), 3);
        EXPECT_EQ(dialog_.ComboSelection(kHiddenCombo), 1);
        EXPECT_EQ(dialog_.GetItemText(kHiddenCombo), u"0x04");
        EXPECT_EQ(dialog_.ComboItemText(kHiddenCombo, 2), u"0x0A");
        EXPECT_EQ(dialog_.Progress(kHiddenBar).upper, 12);
        EXPECT_EQ(dialog_.Progress(kHiddenBar).position, 12);
    };
    // The five controls the template hides; kHiddenButton is left out, the visibility test uses
    // it.
    const int hidden[] = {kHiddenEdit, kHiddenCombo, kHiddenBar, kHiddenRich, kHiddenLabel};
    for (int id : hidden) EXPECT_FALSE(dialog_.IsItemVisible(id)) << id;
    setWhileHidden();
    expectState();
    // A combo box's field typed over keeps the line selected.
    dialog_.SetItemText(kHiddenCombo, u"0x99");
    EXPECT_EQ(dialog_.GetItemText(kHiddenCombo), u"0x99");
    EXPECT_EQ(dialog_.ComboSelection(kHiddenCombo), 1);
    dialog_.ComboSelect(kHiddenCombo, 1);
    // Shown one after another, after everything was set, so each must show the stored state.
    for (int id : hidden) dialog_.ShowItem(id, true);
    for (int id : hidden) EXPECT_TRUE(dialog_.IsItemVisible(id)) << id;
    expectState();
    // Emptied while hidden, a list shows empty.
    dialog_.ShowItem(kHiddenCombo, false);
    // Reset while hidden, so the emptied list must not show the earlier lines.
    dialog_.ComboReset(kHiddenCombo);
    EXPECT_EQ(dialog_.ComboCount(kHiddenCombo), 0);
    EXPECT_EQ(dialog_.ComboSelection(kHiddenCombo), -1);
    EXPECT_EQ(dialog_.GetItemText(kHiddenCombo), u"");
}

// Adding gives back the new line's index and selects nothing: the field stays empty until
// ComboSelect.
TEST_F(Conformance, ComboAddsLinesWithoutSelectingAndSelectsByIndex) {
    EXPECT_EQ(dialog_.ComboSelection(kCombo), -1);
    EXPECT_EQ(dialog_.ComboAdd(kCombo, u"[0]: Mouse"), 0);
    EXPECT_EQ(dialog_.ComboAdd(kCombo, u"[1]: Mouse"), 1);
    EXPECT_EQ(dialog_.ComboCount(kCombo), 2);
    EXPECT_EQ(dialog_.ComboSelection(kCombo), -1);
    EXPECT_EQ(dialog_.GetItemText(kCombo), u"");

    EXPECT_EQ(dialog_.ComboSelect(kCombo, 1), 1);
    EXPECT_EQ(dialog_.ComboSelection(kCombo), 1);
    EXPECT_EQ(dialog_.GetItemText(kCombo), u"[1]: Mouse");
    // ComboItemText reads any line, selected or not; index 2 is past the two lines, so it gives an
    // empty string.
    EXPECT_EQ(dialog_.ComboItemText(kCombo, 0), u"[0]: Mouse");
    EXPECT_EQ(dialog_.ComboItemText(kCombo, 2), u"");

    EXPECT_EQ(dialog_.ComboAdd(kCombo, u"[2]: Mouse"), 2);
    EXPECT_EQ(dialog_.ComboSelection(kCombo), 1);  // adding keeps the selection

    EXPECT_EQ(dialog_.ComboSelect(kCombo, 7), -1);  // out of range clears the selection
    EXPECT_EQ(dialog_.ComboSelection(kCombo), -1);
    EXPECT_EQ(dialog_.GetItemText(kCombo), u"");
}

// After the reset, the next added line gets index 0 again.
TEST_F(Conformance, ComboResetEmptiesListSelectionAndText) {
    dialog_.ComboAdd(kCombo, u"0x00");
    dialog_.ComboAdd(kCombo, u"0x04");
    dialog_.ComboSelect(kCombo, 0);
    dialog_.ComboReset(kCombo);
    EXPECT_EQ(dialog_.ComboCount(kCombo), 0);
    EXPECT_EQ(dialog_.ComboSelection(kCombo), -1);
    EXPECT_EQ(dialog_.GetItemText(kCombo), u"");
    EXPECT_EQ(dialog_.ComboAdd(kCombo, u"0x0A"), 0);
}

// Adding a line leaves text typed into the field alone and selects nothing.
TEST_F(Conformance, ComboAddKeepsTextTypedIntoTheField) {
    dialog_.SetItemText(kCombo, u"typed");
    dialog_.ComboAdd(kCombo, u"line");
    EXPECT_EQ(dialog_.GetItemText(kCombo), u"typed");
    EXPECT_EQ(dialog_.ComboSelection(kCombo), -1);
}

// The position is clamped into [lower, upper]: 20 in 0..12 gives 12, -3 gives 0, and 3 in the
// shifted range 10..20 gives 10. Cases run in order on the same bar, each setting its range first.
TEST_F(Conformance, ProgressPositionStaysInsideItsRange) {
    struct Case {
        const char* name;
        int lower, upper, position;
        int expected;
    };
    const Case cases[] = {
        {"inside", 0, 12, 5, 5},           {"above the range", 0, 12, 20, 12},
        {"below the range", 0, 12, -3, 0}, {"upper end", 0, 16, 16, 16},
        {"shifted range", 10, 20, 3, 10},
    };
    // A bar nobody has set starts at range 0..100, position 0.
    const ProgressState fresh = dialog_.Progress(kProgressBar);
    EXPECT_EQ(fresh.lower, 0);
    EXPECT_EQ(fresh.upper, 100);
    EXPECT_EQ(fresh.position, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog_.ProgressSetRange(kProgressBar, c.lower, c.upper);
        dialog_.ProgressSetPosition(kProgressBar, c.position);
        const ProgressState state = dialog_.Progress(kProgressBar);
        EXPECT_EQ(state.lower, c.lower);
        EXPECT_EQ(state.upper, c.upper);
        EXPECT_EQ(state.position, c.expected);
    }
}

// Narrowing the range clamps a position already set: 14 is past the new upper end, so it becomes
// 12.
TEST_F(Conformance, NarrowingTheRangeMovesThePositionInside) {
    dialog_.ProgressSetRange(kProgressBar, 0, 16);
    dialog_.ProgressSetPosition(kProgressBar, 14);
    dialog_.ProgressSetRange(kProgressBar, 0, 12);
    EXPECT_EQ(dialog_.Progress(kProgressBar).position, 12);
}

// A control that is disabled or hidden while it has the focus loses it, and the focus goes to no
// other control: a push button that took it over would be pressed by the next Enter or Space.
TEST_F(Conformance, DisablingOrHidingTheFocusedControlLeavesNoControlFocused) {
    // Hiding is tried only for the edit box and the rich edit; all four kinds are tried disabled.
    struct Case {
        const char* name;
        int id;
        bool hide;
    };
    const Case cases[] = {
        {"edit box disabled", kEdit, false},  {"combo box disabled", kCombo, false},
        {"rich edit disabled", kRich, false}, {"button disabled", kButton, false},
        {"edit box hidden", kEdit, true},     {"rich edit hidden", kRich, true},
    };
    // The focus checks run inside RunAsUser, once the window is up; the run ends with Cancel after
    // the lambda.
    RunAsUser(*backend_, dialog_, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case first makes its control enabled and shown, whatever the case before left.
            dialog_.EnableItem(c.id, true);
            dialog_.ShowItem(c.id, true);
            dialog_.FocusItem(c.id);
            // A failed ASSERT returns from the lambda and skips the remaining cases.
            ASSERT_EQ(dialog_.FocusedItem(), c.id);
            if (c.hide)
                dialog_.ShowItem(c.id, false);
            else
                dialog_.EnableItem(c.id, false);
            // The focus goes to no control: kNoControlId, not the next control.
            EXPECT_EQ(dialog_.FocusedItem(), kNoControlId);
            // Enabled or shown again, it does not take the focus back by itself.
            dialog_.EnableItem(c.id, true);
            dialog_.ShowItem(c.id, true);
            EXPECT_EQ(dialog_.FocusedItem(), kNoControlId);
        }
    });
}

TEST_F(Conformance, DisablingAnotherControlKeepsTheFocusWhereItIs) {
    RunAsUser(*backend_, dialog_, [&] {
        dialog_.FocusItem(kEdit);
        dialog_.EnableItem(kCombo, false);
        dialog_.ShowItem(kRich, false);
        EXPECT_EQ(dialog_.FocusedItem(), kEdit);
        dialog_.FocusItem(kCombo);  // a disabled control cannot take the focus
        EXPECT_EQ(dialog_.FocusedItem(), kEdit);
    });
}

// With the focused edit disabled, no control has the focus: neither key sends a command, and
// IsRunning shows the run did not end as it would on a default button.
TEST_F(Conformance, EnterAndSpaceWithNoFocusedButtonSendNothing) {
    RunAsUser(*backend_, dialog_, [&] {
        dialog_.FocusItem(kEdit);
        dialog_.EnableItem(kEdit, false);
        PressKey(dialog_, ConformanceKey::Enter);
        PressKey(dialog_, ConformanceKey::Space);
        EXPECT_TRUE(dialog_.commands.empty());
        EXPECT_TRUE(dialog_.IsRunning());

        // The same keys do press a button that has the focus.
        dialog_.EnableItem(kEdit, true);
        // With the button focused, each key sends one command, so the vector holds kButton twice,
        // and the run still goes on.
        dialog_.FocusItem(kButton);
        PressKey(dialog_, ConformanceKey::Space);
        PressKey(dialog_, ConformanceKey::Enter);
        EXPECT_EQ(dialog_.commands, (std::vector<int>{kButton, kButton}));
        EXPECT_TRUE(dialog_.IsRunning());
    });
}

// ---- descriptor watches -------------------------------------------------------------------------

constexpr int kFirstWatch = 1;
// Watch ids are the dialog's own numbers, not descriptors; 1 and 2 only tell the two pipes apart.
constexpr int kSecondWatch = 2;
// How long each LetTheLoopRun runs: real time on Qt, virtual time on the headless backend.
constexpr Millis kLoopTurns{30};

// Two pipes: the test writes into them with Put, and the handlers read them with Drain through
// their Reader ends.
class DescriptorWatches : public ::testing::Test {
  protected:
    std::unique_ptr<Backend> backend_ = MakeConformanceBackend();
    WatchingDialog dialog_{ConformanceTemplate(), *backend_};
    test_support::TestPipe first_;
    test_support::TestPipe second_;
};

TEST_F(DescriptorWatches, EachThingToReadWakesItsHandlerOnceUntilTheIdIsUnwatched) {
    // The handler drains the pipe of the id that woke it, so data once read does not wake it
    // again.
    dialog_.onReadable = [&](int id) { (id == kFirstWatch ? first_ : second_).Drain(); };
    RunAsUser(*backend_, dialog_, [&] {
        dialog_.WatchDescriptor(kFirstWatch, first_.Reader());
        dialog_.WatchDescriptor(kSecondWatch, second_.Reader());
        EXPECT_TRUE(dialog_.IsDescriptorWatched(kFirstWatch));
        LetTheLoopRun(dialog_, kLoopTurns);
        EXPECT_TRUE(dialog_.readable.empty());  // nothing to read: nothing wakes the window

        second_.Put();
        LetTheLoopRun(dialog_, kLoopTurns);
        // Only the pipe written to wakes its handler.
        EXPECT_EQ(dialog_.readable, (std::vector<int>{kSecondWatch}));
        first_.Put();
        first_.Put();  // read by one handler call
        LetTheLoopRun(dialog_, kLoopTurns);
        EXPECT_EQ(dialog_.readable, (std::vector<int>{kSecondWatch, kFirstWatch}));

        // Unwatching gives true once; a second call on the same id gives false, since nothing is
        // watched under it any more.
        EXPECT_TRUE(dialog_.UnwatchDescriptor(kFirstWatch));
        EXPECT_FALSE(dialog_.IsDescriptorWatched(kFirstWatch));
        EXPECT_FALSE(dialog_.UnwatchDescriptor(kFirstWatch));
        // Data on an unwatched pipe wakes nothing: the count stays 2.
        first_.Put();
        LetTheLoopRun(dialog_, kLoopTurns);
        EXPECT_EQ(dialog_.readable.size(), 2u);
    });
}

// A monitor whose other end went away: the handler hears of it and unwatches, and the window
// does not wake again.
TEST_F(DescriptorWatches, TheEndOfTheOtherSideWakesTheHandlerWhichMayUnwatchFromInside) {
    // Drain reading nothing after a wake is taken as the writer closed, and the handler unwatches
    // its own id from inside the call.
    dialog_.onReadable = [&](int id) {
        if (first_.Drain() == 0)
            dialog_.UnwatchDescriptor(id);
    };
    RunAsUser(*backend_, dialog_, [&] {
        dialog_.WatchDescriptor(kFirstWatch, first_.Reader());
        first_.CloseWriter();
        // Two loop runs; a single entry after both shows the closed pipe did not wake the handler
        // again once unwatched.
        LetTheLoopRun(dialog_, kLoopTurns);
        LetTheLoopRun(dialog_, kLoopTurns);
        EXPECT_EQ(dialog_.readable, (std::vector<int>{kFirstWatch}));
        EXPECT_FALSE(dialog_.IsDescriptorWatched(kFirstWatch));
    });
}

// The handler moves the watch onto another descriptor while it runs: the old one wakes nothing
// any more, the new one does.
TEST_F(DescriptorWatches, WatchingAnIdAgainReplacesItsDescriptor) {
    // Each wake drains both pipes and moves kFirstWatch onto second_'s reader, inside the handler.
    dialog_.onReadable = [&](int) {
        first_.Drain();
        second_.Drain();
        dialog_.WatchDescriptor(kFirstWatch, second_.Reader());
    };
    RunAsUser(*backend_, dialog_, [&] {
        dialog_.WatchDescriptor(kFirstWatch, first_.Reader());
        // The first Put wakes once through first_ and moves the watch.
        first_.Put();
        LetTheLoopRun(dialog_, kLoopTurns);
        ASSERT_EQ(dialog_.readable.size(), 1u);
        // first_ is no longer watched: data on it leaves the count at 1.
        first_.Put();
        LetTheLoopRun(dialog_, kLoopTurns);
        EXPECT_EQ(dialog_.readable.size(), 1u);
        // second_ now wakes the handler under the same id kFirstWatch.
        second_.Put();
        LetTheLoopRun(dialog_, kLoopTurns);
        EXPECT_EQ(dialog_.readable.size(), 2u);
    });
}

}  // namespace
}  // namespace platform::ui
