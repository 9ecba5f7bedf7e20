// Toolkit-free pieces of the framework: dialog units, filters, default extensions, text cuts,
// routing tables.
#include "platform/ui/dialog_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/control_state.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/routing.h"

namespace platform::ui {
namespace {

// The expected pixels match units*base/4 across and units*base/8 down, rounded to nearest with
// halves going up: 245*6/4 is 367.5, which gives 368, and 9*6/4 is 13.5, which gives 14.
TEST(DialogUnits, ConvertToPixelsRoundingToNearest) {
    struct Case {
        int units, baseX, baseY, x, y;
    };
    const Case cases[] = {
        {245, 6, 13, 368, 398},  // 367.5 -> 368; 398.125 -> 398
        {178, 6, 13, 267, 289},  // 289.25 -> 289
        {18, 6, 13, 27, 29},     // the "VID: ??" label: 27 px wide
        {9, 6, 13, 14, 15},      // 14.625 -> 15
        {1, 7, 13, 2, 2},        // 1.75 -> 2; 1.625 -> 2
        {0, 6, 13, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(DialogUnitsToPixelsX(c.units, c.baseX), c.x);
        EXPECT_EQ(DialogUnitsToPixelsY(c.units, c.baseY), c.y);
    }
}

// Both divisions are integer divisions, so w/26 is truncated before the halving rounds.
TEST(DialogUnits, AverageWidthRoundsAsTheOriginalPlatform) {
    // (w / 26 + 1) / 2 over the width of the 52 letters.
    EXPECT_EQ(BaseUnitX(317), 6);  // 12.19 -> 12 -> 6
    EXPECT_EQ(BaseUnitX(338), 7);  // 13 -> 7 (6.5 rounds up)
    EXPECT_EQ(BaseUnitX(337), 6);  // 12.96 -> 12 -> 6
    // 353/26 truncates from 13.58 to 13, and (13+1)/2 gives 7, so 353 gives the same result as
    // 338.
    EXPECT_EQ(BaseUnitX(353), 7);
}

TEST(DialogTemplate, FindsControlsByIdButNeverTheIdlessOnes) {
    // The first control has kNoControlId, and the other two share id 7, so the test covers both a
    // duplicate id and a control without an id.
    const DialogTemplate dialogTemplate{
        1,
        u"t",
        10,
        10,
        u"",
        8,
        false,
        {{kNoControlId, ControlKind::StaticText, u"a"},
         {7, ControlKind::PushButton, u"b"},
         {7, ControlKind::PushButton, u"c"}},
    };
    // With two controls at id 7, the first one in template order is returned: text "b" at index 1,
    // not "c".
    ASSERT_NE(FindControl(dialogTemplate, 7), nullptr);
    EXPECT_EQ(FindControl(dialogTemplate, 7)->text, u"b");
    EXPECT_EQ(FindControlIndex(dialogTemplate, 7), 1u);
    // A search for kNoControlId gives nullptr even though a control at index 0 carries that id, so
    // controls without an id can never be looked up.
    EXPECT_EQ(FindControl(dialogTemplate, kNoControlId), nullptr);
    EXPECT_EQ(FindControl(dialogTemplate, 8), nullptr);
}

TEST(FileFilter, ParsesDescriptionPatternPairsUpToTheClosingBars) {
    struct Case {
        std::u16string filter;
        std::vector<FileFilter> expected;
    };
    // '|' separates a description from its patterns and ';' separates the patterns, with spaces
    // trimmed and empty patterns dropped. An empty field ("||") ends the list, so "ignored|*.x" is
    // never read. A last pair without a closing bar still counts, and a description with no
    // pattern gives no entry.
    const std::vector<Case> cases = {
        {u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||",
         {{u"Eeprom File (*.Dat)", {u"*.dat"}}, {u"All Files (*.*)", {u"*.*"}}}},
        {u"Images|*.dat;*.bin|", {{u"Images", {u"*.dat", u"*.bin"}}}},
        {u"Images| *.dat ; ;*.bin ||ignored|*.x||", {{u"Images", {u"*.dat", u"*.bin"}}}},
        {u"Macro File (*.Mac)|*.mac", {{u"Macro File (*.Mac)", {u"*.mac"}}}},
        {u"No patterns||", {}},
        {u"Dangling description", {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<FileFilter> parsed = ParseFileFilter(c.filter);
        ASSERT_EQ(parsed.size(), c.expected.size());
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].description, c.expected[i].description);
            EXPECT_EQ(parsed[i].patterns, c.expected[i].patterns);
        }
    }
}

TEST(FileFilter, DefaultExtensionIsAddedOnlyToNamesWithoutOne) {
    struct Case {
        std::u16string path, extension, expected;
    };
    // An extension is added with a dot only when the last path part has no dot. A dot in a folder
    // name does not count, and a name that begins with a dot counts as having one. An empty
    // extension, a path ending in '/', and an empty path all come back unchanged.
    const Case cases[] = {
        {u"/home/u/image", u"Dat", u"/home/u/image.Dat"},
        {u"/home/u/image.bin", u"Dat", u"/home/u/image.bin"},
        {u"/home/u/v1.2/image", u"Dat", u"/home/u/v1.2/image.Dat"},  // a dot in a folder only
        {u"/home/u/.hidden", u"Dat", u"/home/u/.hidden"},
        {u"macro", u"MAC", u"macro.MAC"},
        {u"/home/u/image", u"", u"/home/u/image"},
        {u"/home/u/", u"Dat", u"/home/u/"},
        {u"", u"Dat", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected);
    }
}

TEST(ControlState, CutNeverSplitsASurrogatePair) {
    // The emoji takes two UTF-16 code units, so the string is 5 units long and the limit counts
    // units.
    const std::u16string text = u"ab\U0001F600c";  // a, b, high, low, c
    EXPECT_EQ(CutText(text, 10), text);
    EXPECT_EQ(CutText(text, 4), u"ab\U0001F600");
    // Cutting at 3 would keep only the high half of the pair, so the cut backs off to 2.
    EXPECT_EQ(CutText(text, 3), u"ab");  // would end on the high half
    EXPECT_EQ(CutText(text, 2), u"ab");
    EXPECT_EQ(CutText(text, 0), u"");
}

TEST(ControlState, TimerPeriodsBelowTenMillisecondsCountAsTen) {
    // Zero and negative periods both become 10 ms, and periods of 10 ms or more pass through
    // unchanged.
    EXPECT_EQ(EffectiveTimerPeriod(Millis(0)), Millis(10));
    EXPECT_EQ(EffectiveTimerPeriod(Millis(-5)), Millis(10));
    EXPECT_EQ(EffectiveTimerPeriod(Millis(20)), Millis(20));
}

TEST(Routing, CommandTableRunsTheEntryOfTheIdAndNotification) {
    CommandTable table;
    std::vector<std::string> calls;
    // Entries are keyed by the pair of id and notification, and Add returns whether the entry was
    // stored.
    EXPECT_TRUE(table.Add(1003, Notification::SelectionChange, [&] { calls.push_back("list"); }));
    EXPECT_TRUE(table.Add(1015, Notification::Clicked, [&] { calls.push_back("button"); }));
    // A second Add for the same pair is refused and the first handler stays; "twice" never shows
    // up in calls.
    EXPECT_FALSE(table.Add(1015, Notification::Clicked, [&] { calls.push_back("twice"); }));
    // A null handler is refused, so id 1040 has no entry and dispatching it later returns false.
    EXPECT_FALSE(table.Add(1040, Notification::Clicked, nullptr));

    EXPECT_TRUE(table.Dispatch(1015, Notification::Clicked));
    EXPECT_TRUE(table.Dispatch(1003, Notification::SelectionChange));
    // Id 1003 is registered only for SelectionChange, so a Clicked notification finds nothing even
    // though the id is known.
    EXPECT_FALSE(table.Dispatch(1003, Notification::Clicked));
    EXPECT_FALSE(table.Dispatch(1040, Notification::Clicked));
    // The order of the handlers follows the order of the Dispatch calls, not the order of the Add
    // calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"button", "list"}));
    // Only the two accepted entries count; refused Add calls leave the size unchanged.
    EXPECT_EQ(table.Size(), 2u);
}

TEST(Routing, HandlerMayRegisterFurtherEntriesWhileItRuns) {
    CommandTable table;
    int later = 0;
    // The handler adds 64 entries while it is itself running from the table, so Dispatch must
    // survive the table growing under it.
    table.Add(1, Notification::Clicked, [&] {
        for (int id = 100; id < 164; ++id) table.Add(id, Notification::Clicked, [&] { ++later; });
    });
    EXPECT_TRUE(table.Dispatch(1, Notification::Clicked));
    EXPECT_TRUE(table.Dispatch(163, Notification::Clicked));
    // The entries added during the first dispatch are only stored; later becomes 1 only through
    // the explicit dispatch of 163.
    EXPECT_EQ(later, 1);
}

TEST(Routing, TimerTableIgnoresTimersWithoutAStep) {
    // Timers are keyed by id alone, with no notification.
    TimerTable table;
    std::vector<int> steps;
    EXPECT_TRUE(table.Add(4102, [&] { steps.push_back(4102); }));
    EXPECT_FALSE(table.Add(4102, [&] { steps.push_back(-1); }));
    EXPECT_TRUE(table.Dispatch(4102));
    // An id with no step returns false and runs nothing.
    EXPECT_FALSE(table.Dispatch(4098));
    EXPECT_EQ(steps, std::vector<int>{4102});
}

}  // namespace
}  // namespace platform::ui
