// The main window on the headless backend: template 102, the routing of commands and timers,
// start-up, and the end of the modal run.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/ostrel_app.h"
#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "platform/simbus.h"
#include "platform/ui/headless/headless_backend.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::ControlKind;
using platform::ui::ControlSpec;
using platform::ui::kNoControlId;
using platform::ui::Notification;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

// ---- template 102 -----------------------------------------------------------------------------

TEST(Template102, CaptionSizeAndFont) {
    const auto& t = MainDialogTemplate();
    EXPECT_EQ(t.id, 102);
    EXPECT_EQ(t.caption, u"FW Update V1.1");
    EXPECT_EQ(t.width, 245);
    EXPECT_EQ(t.height, 178);
    EXPECT_EQ(t.fontName, u"MS Shell Dlg");
    EXPECT_EQ(t.fontPoints, 8);
    EXPECT_TRUE(t.minimizeBox);
}

// A label's box may reach into the edit box right of it by this much (its text ends before).
constexpr int kLabelReach = 1;

bool LabelTouchesItsBox(const ControlSpec& a, const ControlSpec& b) {
    const bool labelThenBox = a.kind == ControlKind::StaticText && b.kind == ControlKind::EditBox;
    return labelThenBox && a.x < b.x && a.x + a.width <= b.x + kLabelReach;
}

// What the plain window shows: fifteen controls in this reading order (top to bottom, left to
// right within a row), each label left of the box it names, all inside the window, none over
// another but the group box around the progress bar.
TEST(Template102, FifteenVisibleControlsInReadingOrderWithoutOverlap) {
    struct Visible {
        int id;
        ControlKind kind;
        std::u16string_view text;
    };
    const Visible expected[] = {
        {1003, ControlKind::ComboBox, u""},
        {1024, ControlKind::StaticText, u"VID: ??"},
        {1031, ControlKind::EditBox, u""},
        {1026, ControlKind::StaticText, u"PID: ??"},
        {1032, ControlKind::EditBox, u""},
        {1030, ControlKind::StaticText, u"Device Name:"},
        {1071, ControlKind::EditBox, u""},
        {1028, ControlKind::StaticText, u"Manufacturer:"},
        {1072, ControlKind::EditBox, u""},
        {1015, ControlKind::PushButton, u"FW Ver."},
        {1022, ControlKind::StaticText, u"FW Version:"},
        {1017, ControlKind::EditBox, u""},
        {1008, ControlKind::GroupBox, u"Update Schedule"},
        {1001, ControlKind::ProgressBar, u""},
        {2, ControlKind::PushButton, u"Exit"},
    };
    const auto& t = MainDialogTemplate();
    std::vector<const ControlSpec*> visible;
    for (const ControlSpec& c : t.controls) {
        if (c.visible)
            visible.push_back(&c);
    }
    ASSERT_EQ(visible.size(), std::size(expected));
    for (std::size_t i = 0; i < visible.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(visible[i]->id, expected[i].id);
        EXPECT_EQ(visible[i]->kind, expected[i].kind);
        EXPECT_EQ(visible[i]->text, expected[i].text);
    }

    // A closed combo box shows one line; its height holds the list it drops down.
    constexpr int kClosedComboHeight = 14;
    const auto shownHeight = [](const ControlSpec& c) {
        return c.kind == ControlKind::ComboBox ? kClosedComboHeight : c.height;
    };
    for (const ControlSpec* c : visible) {
        SCOPED_TRACE(c->id);
        EXPECT_GE(c->x, 0);
        EXPECT_GE(c->y, 0);
        EXPECT_LE(c->x + c->width, t.width);
        EXPECT_LE(c->y + shownHeight(*c), t.height);
    }
    const auto overlap = [&](const ControlSpec& a, const ControlSpec& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + shownHeight(b) &&
               b.y < a.y + shownHeight(a);
    };
    const auto inside = [&](const ControlSpec& inner, const ControlSpec& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + inner.width <= outer.x + outer.width &&
               inner.y + shownHeight(inner) <= outer.y + shownHeight(outer);
    };
    for (std::size_t i = 0; i < visible.size(); ++i) {
        for (std::size_t j = i + 1; j < visible.size(); ++j) {
            const ControlSpec& a = *visible[i];
            const ControlSpec& b = *visible[j];
            if (!overlap(a, b))
                continue;
            const bool framed = (a.kind == ControlKind::GroupBox && inside(b, a)) ||
                                (b.kind == ControlKind::GroupBox && inside(a, b));
            EXPECT_TRUE(framed || LabelTouchesItsBox(a, b)) << a.id << " lies over " << b.id;
        }
    }
    // Each label sits left of the box it names, on the same line.
    const std::pair<int, int> labelled[] = {
        {1024, 1031}, {1026, 1032}, {1030, 1071}, {1028, 1072}, {1022, 1017}};
    for (const auto& [label, box] : labelled) {
        const ControlSpec* l = FindControl(t, label);
        const ControlSpec* e = FindControl(t, box);
        ASSERT_NE(l, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_LE(l->x + l->width, e->x + kLabelReach) << label;
        EXPECT_LT(e->y, l->y + l->height) << label;
        EXPECT_LT(l->y, e->y + e->height) << label;
    }
    EXPECT_TRUE(inside(*FindControl(t, 1001), *FindControl(t, 1008)));  // the bar in its group
}

TEST(Template102, SeventyEightHiddenControlsSevenOfThemWithoutId) {
    int hidden = 0;
    int idless = 0;
    std::set<int> ids;
    for (const ControlSpec& c : MainDialogTemplate().controls) {
        if (!c.visible)
            ++hidden;
        if (c.id == kNoControlId) {
            ++idless;
            EXPECT_FALSE(c.visible);
            EXPECT_TRUE(c.kind == ControlKind::StaticText || c.kind == ControlKind::GroupBox);
            continue;
        }
        EXPECT_TRUE(ids.insert(c.id).second) << "id " << c.id << " twice";
    }
    EXPECT_EQ(hidden, 78);
    EXPECT_EQ(idless, 7);  // four labels and the group "轉檔" of the converters, two bare frames
    EXPECT_EQ(ids.size(), 93u - 7u);
}

// Every command of the routing list names a control of the right kind, and every button but
// Exit has its command.
TEST(Template102, RoutedCommandsMatchTheControls) {
    const std::set<int> clicked = {3,    1015, 1076, 1040, 1044, 1067, 1070, 1073, 1074, 1002, 1004,
                                   1010, 1039, 1041, 1081, 1018, 1019, 1020, 1069, 1007, 1009, 1012,
                                   1014, 1025, 1027, 1034, 1036, 1042, 1049, 1050, 1051, 1066, 1068,
                                   1075, 1038, 1060, 1063, 1064, 1065, 1035, 1037, 1082, 1085};
    const std::set<int> selectionChange = {1003, 1033, 1011};
    std::set<int> buttons;
    for (const ControlSpec& c : MainDialogTemplate().controls) {
        if (c.kind == ControlKind::PushButton && c.id != control_ids::kExit)
            buttons.insert(c.id);
    }
    EXPECT_EQ(buttons, clicked);
    for (int id : selectionChange) {
        const ControlSpec* c = FindControl(MainDialogTemplate(), id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, ControlKind::ComboBox);
    }
}

TEST(Template102, EditBoxesHaveABorderScrollHorizontallyAndAreNotReadOnly) {
    int edits = 0;
    for (const ControlSpec& c : MainDialogTemplate().controls) {
        if (c.kind != ControlKind::EditBox)
            continue;
        ++edits;
        EXPECT_TRUE(c.style & platform::ui::kStyleBorder) << c.id;
        EXPECT_TRUE(c.style & platform::ui::kStyleAutoHScroll) << c.id;
        EXPECT_FALSE(c.style & platform::ui::kStyleReadOnly) << c.id;
    }
    EXPECT_EQ(edits, 5 + 2 + 1 + 8 + 2 + 1 + 1);  // visible, then by engineering function
    const ControlSpec* report = FindControl(MainDialogTemplate(), control_ids::kReportText);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->kind, ControlKind::RichEdit);
    EXPECT_TRUE(report->style & platform::ui::kStyleMultiLine);
}

// ---- the window -------------------------------------------------------------------------------

class MainWindow : public ::testing::Test {
  protected:
    void User(HeadlessBackend::UserScript script) {
        backend_.SetUser(kMainDialogTemplateId, std::move(script));
    }

    HeadlessBackend backend_;
    COstrelDlg dialog_{backend_};
};

TEST_F(MainWindow, HoldsExactlyTheTemplatesControlsAllEnabled) {
    const HeadlessWindow& window = HeadlessBackend::WindowOf(dialog_);
    const auto& controls = MainDialogTemplate().controls;
    ASSERT_EQ(window.Controls().size(), controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& state = window.Controls()[i];
        EXPECT_EQ(state.spec.id, controls[i].id);
        EXPECT_EQ(state.spec.kind, controls[i].kind);
        EXPECT_EQ(state.text, controls[i].text);
        EXPECT_EQ(state.visible, controls[i].visible);
        EXPECT_TRUE(state.enabled);
    }
}

TEST_F(MainWindow, InitialisationSetsTheIconThenRunsTheStartUpStepsInOrder) {
    std::vector<std::string> steps;
    dialog_.AddInitStep([&] {
        EXPECT_TRUE(HeadlessBackend::WindowOf(dialog_).HasIcon());
        steps.push_back("console command list");
    });
    dialog_.AddInitStep([&] { steps.push_back("device list refresh"); });
    dialog_.AddInitStep(nullptr);
    dialog_.DoModal();
    EXPECT_EQ(steps, (std::vector<std::string>{"console command list", "device list refresh"}));
}

// Ids that no part of the window registers, for handlers of the tests' own.
constexpr int kFreeCommand = control_ids::kMemoryGroup;     // a group box: never a command
constexpr int kFreeSelection = control_ids::kCommandGroup;  // another group box
constexpr int kFreeTimer = 4098;                            // between the verify and read timers
constexpr int kUnlistedTimer = timer_ids::kLast + 1;

TEST_F(MainWindow, CommandsReachTheirHandlersAndUnlistedOnesDoNothing) {
    std::vector<std::string> calls;
    ASSERT_TRUE(dialog_.Commands().Add(kFreeCommand, Notification::Clicked,
                                       [&] { calls.push_back("burn"); }));
    ASSERT_TRUE(dialog_.Commands().Add(kFreeSelection, Notification::SelectionChange,
                                       [&] { calls.push_back("selected"); }));
    User([&](HeadlessWindow& window) {
        window.DeliverCommand(kFreeCommand, Notification::Clicked);
        window.DeliverCommand(kFreeSelection, Notification::SelectionChange);
        window.DeliverCommand(kFreeSelection, Notification::Clicked);  // not listed
        window.DeliverCommand(control_ids::kMemoryAddressLabel, Notification::Clicked);
        window.DeliverCommand(16, Notification::Clicked);  // "&About Ostrel..."
        window.DeliverCommand(platform::ui::kIdOk, Notification::SelectionChange);
        EXPECT_TRUE(window.IsRunning());
        window.Click(control_ids::kExit);
    });
    EXPECT_EQ(dialog_.DoModal(), platform::ui::kIdCancel);
    EXPECT_EQ(calls, (std::vector<std::string>{"burn", "selected"}));
    EXPECT_TRUE(backend_.Boxes().empty());
}

TEST_F(MainWindow, TimerTicksReachTheirStepsAndUnlistedTimersAreIgnored) {
    std::vector<std::chrono::milliseconds> sectorSteps;
    ASSERT_TRUE(dialog_.Timers().Add(kFreeTimer, [&] {
        dialog_.KillTimer(kFreeTimer);
        sectorSteps.push_back(backend_.Now());
        if (sectorSteps.size() < 3)
            dialog_.SetTimer(kFreeTimer, 1000ms);
    }));
    dialog_.AddInitStep([&] {
        dialog_.SetTimer(kFreeTimer, 1000ms);
        dialog_.SetTimer(kUnlistedTimer, 30ms);  // no step registered for it
    });
    User([&](HeadlessWindow& window) {
        window.DeliverTimer(kUnlistedTimer + 1);
        window.RunFor(5s);
        EXPECT_TRUE(window.TimerRunning(kUnlistedTimer));
        EXPECT_FALSE(window.TimerRunning(kFreeTimer));
    });
    dialog_.DoModal();
    EXPECT_EQ(sectorSteps, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 3000ms}));
}

// "Exit", Esc and the close box end the run at any moment, also while the window waits for a
// controller (on the bus's watch, or polling every 20 ms where the bus cannot watch) and a
// one-second run steps along.
TEST(MainWindowEnd, ExitEscAndCloseEndTheRunDuringTimedRuns) {
    const std::function<bool(HeadlessWindow&)> ways[] = {
        [](HeadlessWindow& w) { return w.Click(control_ids::kExit); },
        [](HeadlessWindow& w) { return w.PressEscape(); },
        [](HeadlessWindow& w) { return w.PressClose(); },
    };
    struct Waiting {
        bool busWatches;
        int listings;
    };
    // Watching: the listing at the start and the one right after the watch started. Polling:
    // the refresh at the start, then every 20 ms.
    const Waiting waitings[] = {{true, 2}, {false, 1 + 125}};
    for (const Waiting& waiting : waitings) {
        for (const auto& end : ways) {
            SCOPED_TRACE(waiting.busWatches ? "watching" : "polling");
            HeadlessBackend backend;
            auto bus = std::make_shared<platform::SimBus>();  // no controller: the window waits
            bus->SetWatchFails(!waiting.busWatches);
            platform::InstallHidBus(bus);
            COstrelDlg dialog(backend);
            int steps = 0;
            dialog.Timers().Add(kFreeTimer, [&] { ++steps; });
            dialog.AddInitStep([&] { dialog.SetTimer(kFreeTimer, 1000ms); });
            backend.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
                window.RunFor(2510ms);
                EXPECT_TRUE(end(window));
                window.RunFor(5s);
            });
            EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
            EXPECT_EQ(bus->ListCount(), waiting.listings);
            EXPECT_EQ(steps, 2);
            EXPECT_EQ(backend.Now(), 2510ms);
            EXPECT_TRUE(backend.Boxes().empty());  // nothing is asked
            platform::InstallHidBus(nullptr);
        }
    }
}

TEST(OstrelApp, InitInstanceRunsTheMainWindowUntilItClosesAndReturnsFalse) {
    HeadlessBackend backend;
    bool sawMainWindow = false;
    backend.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
        sawMainWindow = window.Template().caption == u"FW Update V1.1" && window.HasIcon();
        window.RunFor(1s);
        window.Click(control_ids::kExit);
    });
    COstrelApp app(backend);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(sawMainWindow);
    EXPECT_EQ(backend.Window(kMainDialogTemplateId), nullptr);  // destroyed on return
    EXPECT_EQ(backend.Now(), 1s);
}

// The device table's own messages show on the main window while it lives, and go back to the
// library's stderr line when it is gone.
TEST(MainWindowMessages, TheTablesMessagesShowOnTheWindowWhileItLives) {
    HeadlessBackend backend;
    {
        COstrelDlg dialog(backend);
        backend.SetUser(kMainDialogTemplateId, [](HeadlessWindow& window) {
            CHidClient table;
            table.ShowCurrentTable(0);
            window.Click(control_ids::kExit);
        });
        dialog.DoModal();
    }
    const auto boxes = backend.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.caption, u"HID DEVICE LIST");
    EXPECT_EQ(boxes[0].templateId, kMainDialogTemplateId);

    CHidClient table;
    table.ShowCurrentTable(0);  // no window: stderr, no box
    EXPECT_EQ(backend.Boxes().size(), 1u);
}

}  // namespace
