// A change of control state that changes nothing does not reach the window: the dialog runs on a
// host that keeps its controls in memory and counts every call that would change the screen.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_host.h"

namespace {

using platform::BoxRequest;
using platform::BoxResult;
using platform::Millis;
using platform::ui::Backend;
using platform::ui::Dialog;
using platform::ui::DialogEvents;
using platform::ui::DialogHost;
using platform::ui::DialogTemplate;
using platform::ui::FileDialogRequest;
using platform::ui::ProgressState;

// kTimer is the only timer id: Tick dispatches it, and StepDialog runs its step on any timer.
constexpr int kEdit = 10;
constexpr int kButton = 11;
constexpr int kList = 12;
constexpr int kTimer = 1;

// One control's state in host memory. For a list, text is the edit field, lines the list, and
// selection -1 when no line is chosen.
struct Control {
    std::u16string text;
    bool enabled = true;
    bool visible = true;
    std::vector<std::u16string> lines;
    int selection = -1;
};

// Every control the tests use exists; the list behaves as the window's lists do (emptying it
// clears the selection and the edit field, choosing a line puts it in the field).
class CountingHost final : public DialogHost {
  public:
    // Keeps the events so Tick can dispatch timers into the dialog.
    explicit CountingHost(DialogEvents& events) : events_(events) {}

    // Only these three ids exist; map::at throws for any other id, so a call on an id the tests do
    // not use fails loudly.
    std::map<int, Control> controls{{kEdit, {}}, {kButton, {}}, {kList, {}}};
    int changes = 0;                        // calls that change the screen
    std::vector<std::u16string> listAtBox;  // the list's lines when a box came up

    // Delivers a timer event, so the step runs inside an event; the tests expect list changes made
    // there to be handled otherwise than those made outside one.
    void Tick() { events_.DispatchTimer(kTimer); }

    // Runs no loop: it marks the host running, dispatches the dialog's init and returns 0 at once.
    int RunModal() override {
        running_ = true;
        events_.DispatchInitDialog();
        return 0;
    }
    void EndDialog(int) override { running_ = false; }
    bool IsRunning() const override { return running_; }
    std::u16string GetText(int id) const override { return controls.at(id).text; }
    // Every changing call adds one to changes, even when the value is the same, so the count
    // measures what the dialog lets through.
    void SetText(int id, std::u16string_view text) override {
        ++changes;
        controls.at(id).text = text;
    }
    void Enable(int id, bool enable) override {
        ++changes;
        controls.at(id).enabled = enable;
    }
    bool IsEnabled(int id) const override { return controls.at(id).enabled; }
    void Show(int id, bool show) override {
        ++changes;
        controls.at(id).visible = show;
    }
    bool IsVisible(int id) const override { return controls.at(id).visible; }
    // Focus is not kept: setting it does nothing, and no control ever reports the focus.
    void SetFocus(int) override {}
    int FocusedItem() const override { return platform::ui::kNoControlId; }
    void SelectText(int, int, int) override {}
    // Mirrors the window's lists: emptying clears the lines, the selection and the field.
    void ComboReset(int id) override {
        ++changes;
        Control& list = controls.at(id);
        list.lines.clear();
        list.selection = -1;
        list.text.clear();
    }
    // Appends and gives back the new index, leaving the selection and the field alone.
    int ComboAdd(int id, std::u16string_view text) override {
        ++changes;
        Control& list = controls.at(id);
        list.lines.emplace_back(text);
        return static_cast<int>(list.lines.size()) - 1;
    }
    // An index outside the lines clears the selection and field and gives -1; otherwise the chosen
    // line's text goes into the field.
    int ComboSelect(int id, int index) override {
        ++changes;
        Control& list = controls.at(id);
        if (index < 0 || index >= static_cast<int>(list.lines.size())) {
            list.selection = -1;
            list.text.clear();
            return -1;
        }
        list.selection = index;
        list.text = list.lines[static_cast<std::size_t>(index)];
        return index;
    }
    int ComboSelection(int id) const override { return controls.at(id).selection; }
    int ComboCount(int id) const override { return static_cast<int>(controls.at(id).lines.size()); }
    std::u16string ComboItemText(int id, int index) const override {
        const Control& list = controls.at(id);
        if (index < 0 || index >= static_cast<int>(list.lines.size()))
            return {};
        return list.lines[static_cast<std::size_t>(index)];
    }
    // Progress, timers and watches are stubs: no test here uses them.
    void ProgressSetRange(int, int, int) override {}
    void ProgressSetPosition(int, int) override {}
    ProgressState Progress(int) const override { return {}; }
    void SetTimer(int, Millis) override {}
    bool KillTimer(int) override { return true; }
    void WatchDescriptor(int, int) override {}
    bool UnwatchDescriptor(int) override { return false; }
    // Copies the list as the host holds it at the moment a box comes up, for
    // BoxShownDuringARefill.
    BoxResult ShowMessageBox(const BoxRequest&) override {
        listAtBox = controls.at(kList).lines;
        return BoxResult::Ok;
    }
    std::optional<std::u16string> ShowFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }
    void SetIcon(std::span<const uint8_t>) override {}

  private:
    DialogEvents& events_;
    bool running_ = false;
};

// host points to the last host it made; the unique_ptr goes to the caller, which owns it.
class CountingBackend final : public Backend {
  public:
    CountingHost* host = nullptr;
    std::unique_ptr<DialogHost> CreateHost(const DialogTemplate&, DialogEvents& events,
                                           DialogHost*) override {
        auto made = std::make_unique<CountingHost>(events);
        host = made.get();
        return made;
    }
};

// A dialog whose timer step the test supplies.
class StepDialog final : public Dialog {
  public:
    using Dialog::Dialog;
    // The work one timer tick does; an empty step does nothing.
    std::function<void(Dialog&)> step;

  protected:
    void OnTimer(int) override {
        if (step)
            step(*this);
    }
};

// Three lines shared by the list tests; ShowLines puts them in the host directly.
const std::vector<std::u16string> kLines{u"0x01", u"0x02", u"0x05"};

// Order matters: backend_ exists before dialog_, whose construction calls CreateHost and sets
// backend_.host, and host_ comes after dialog_, so it binds to that host and not to null. The
// template is empty: the controls come from the host's map.
class DialogNoOpTest : public ::testing::Test {
  protected:
    DialogTemplate dialogTemplate_{};
    CountingBackend backend_;
    StepDialog dialog_{dialogTemplate_, backend_};
    CountingHost& host_ = *backend_.host;

    // The list shows the lines with the first chosen, as a refill leaves it.
    void ShowLines(const std::vector<std::u16string>& lines) {
        // Writes the host directly, past the dialog and the change count. lines must not be empty,
        // since front() is read.
        Control& list = host_.controls.at(kList);
        list.lines = lines;
        list.selection = 0;
        list.text = lines.front();
    }
    // One timer tick that runs `step`; the number of screen changes it made.
    int TickCounting(std::function<void(Dialog&)> step) {
        dialog_.step = std::move(step);
        // Counts only what the step changes during the tick, not the changes made before it.
        const int before = host_.changes;
        host_.Tick();
        return host_.changes - before;
    }
    // Empties the list, adds the lines in order and optionally chooses the first, the way a
    // program refreshes a list.
    static void Refill(Dialog& dialog, const std::vector<std::u16string>& lines, bool select) {
        dialog.ComboReset(kList);
        for (const auto& line : lines) dialog.ComboAdd(kList, line);
        if (select)
            dialog.ComboSelect(kList, 0);
    }
};

TEST_F(DialogNoOpTest, RestatingAControlChangesNothingAndAChangeReachesTheScreenOnce) {
    struct Case {
        const char* name;
        std::function<void(Dialog&)> restate;  // the state the control has
        std::function<void(Dialog&)> change;   // another state
    };
    const Case cases[] = {
        {"enable", [](Dialog& d) { d.EnableItem(kButton, true); },
         [](Dialog& d) { d.EnableItem(kButton, false); }},
        {"show", [](Dialog& d) { d.ShowItem(kButton, true); },
         [](Dialog& d) { d.ShowItem(kButton, false); }},
        {"text", [](Dialog& d) { d.SetItemText(kEdit, u""); },
         [](Dialog& d) { d.SetItemText(kEdit, u"0x00"); }},
    };
    // Trace for "enable": the button starts enabled, so enabling it again costs 0; disabling costs
    // 1, disabling again 0, and enabling is now a change back and costs 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TickCounting(c.restate), 0);
        EXPECT_EQ(TickCounting(c.change), 1);
        EXPECT_EQ(TickCounting(c.change), 0);
        EXPECT_EQ(TickCounting(c.restate), 1);
    }
}

TEST_F(DialogNoOpTest, LockedControlsStayDisabledAndTakeTheWantedStateAtUnlock) {
    const int ids[] = {kButton};
    // Locking disables the button on the host at once, outside any tick.
    dialog_.LockItems(ids);
    EXPECT_FALSE(host_.controls.at(kButton).enabled);
    // While locked, EnableItem reaches no screen, yet IsItemEnabled reports the wanted state,
    // true.
    EXPECT_EQ(TickCounting([](Dialog& d) { d.EnableItem(kButton, true); }), 0);
    EXPECT_TRUE(dialog_.IsItemEnabled(kButton));
    EXPECT_FALSE(host_.controls.at(kButton).enabled);
    EXPECT_EQ(TickCounting([](Dialog& d) { d.EnableItem(kButton, false); }), 0);
    EXPECT_EQ(TickCounting([](Dialog& d) { d.EnableItem(kButton, true); }), 0);
    // Unlocking gives the host the last wanted state: enabled.
    dialog_.UnlockItems();
    EXPECT_TRUE(host_.controls.at(kButton).enabled);
    // Unlocked, restating the state is free again.
    EXPECT_EQ(TickCounting([](Dialog& d) { d.EnableItem(kButton, true); }), 0);
}

TEST_F(DialogNoOpTest, ListRefilledWithTheLinesItShowsIsLeftAlone) {
    ShowLines(kLines);
    EXPECT_EQ(TickCounting([](Dialog& d) { Refill(d, kLines, true); }), 0);
    EXPECT_EQ(host_.controls.at(kList).lines, kLines);
    EXPECT_EQ(host_.controls.at(kList).selection, 0);
}

TEST_F(DialogNoOpTest, RefillEndsInTheStateOfAnEmptiedAndRefilledList) {
    struct Case {
        const char* name;
        std::vector<std::u16string> shown;
        int userSelection;  // the line the user chose before the tick
        std::vector<std::u16string> refill;
        bool select;
        int selection;
        std::u16string field;
    };
    const Case cases[] = {
        {"same lines, another line chosen", kLines, 2, kLines, true, 0, u"0x01"},
        {"same lines, no line chosen after", kLines, 0, kLines, false, -1, u""},
        {"fewer lines", kLines, 0, {u"0x01", u"0x02"}, true, 0, u"0x01"},
        {"more lines", kLines, 0, {u"0x01", u"0x02", u"0x05", u"0x06"}, true, 0, u"0x01"},
        {"other lines", kLines, 0, {u"0x01", u"0x07"}, true, 0, u"0x01"},
        {"emptied", kLines, 0, {}, false, -1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowLines(c.shown);
        // Chooses on the host directly, as a user would, with no call through the dialog.
        host_.ComboSelect(kList, c.userSelection);
        TickCounting([&c](Dialog& d) { Refill(d, c.refill, c.select); });
        const Control& list = host_.controls.at(kList);
        EXPECT_EQ(list.lines, c.refill);
        EXPECT_EQ(list.selection, c.selection);
        EXPECT_EQ(list.text, c.field);
    }
}

TEST_F(DialogNoOpTest, ReadsDuringARefillSeeTheRefilledList) {
    ShowLines(kLines);
    int count = -1;
    int selection = 0;
    // Starts the reads at values no refill gives, so a step that did not run is noticed.
    std::u16string field = u"x";
    TickCounting([&](Dialog& d) {
        d.ComboReset(kList);
        d.ComboAdd(kList, kLines[0]);
        count = d.ComboCount(kList);
        selection = d.ComboSelection(kList);
        field = d.GetItemText(kList);
    });
    // After reset and one add, the reads give 1 line, no selection and an empty field, even if the
    // host is left untouched until the step ends.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(selection, -1);
    EXPECT_EQ(field, u"");
    EXPECT_EQ(host_.controls.at(kList).lines, std::vector<std::u16string>{kLines[0]});
}

TEST_F(DialogNoOpTest, BoxShownDuringARefillSeesTheRefilledList) {
    ShowLines(kLines);
    // A box between the reset and the add must see the list emptied: listAtBox empty shows the
    // reset reached the host before the box came up.
    TickCounting([](Dialog& d) {
        d.ComboReset(kList);
        d.Show(BoxRequest{});
        d.ComboAdd(kList, u"0x09");
    });
    EXPECT_TRUE(host_.listAtBox.empty());
    EXPECT_EQ(host_.controls.at(kList).lines, std::vector<std::u16string>{u"0x09"});
}

TEST_F(DialogNoOpTest, OutsideAnEventTheListIsEmptiedAtOnce) {
    // Outside a tick, a reset reaches the host at once, and the next added line gets index 0.
    ShowLines(kLines);
    dialog_.ComboReset(kList);
    EXPECT_TRUE(host_.controls.at(kList).lines.empty());
    EXPECT_EQ(dialog_.ComboAdd(kList, u"0x01"), 0);
    EXPECT_EQ(host_.controls.at(kList).lines.size(), 1u);
}

}  // namespace
