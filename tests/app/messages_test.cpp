// ShowError and the standard boxes, as the headless backend records them.
#include "app_support/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ostrel_dlg.h"
#include "platform/ui/headless/headless_backend.h"

namespace {

using platform::BoxButtons;
using platform::BoxIcon;
using platform::BoxResult;
using platform::ui::headless::HeadlessBackend;

// Each test gets a fresh backend and a main window built on it, so the recorded boxes start out
// empty.
class Messages : public ::testing::Test {
  protected:
    // The request of the box shown most recently; call it only after some box has been shown.
    platform::BoxRequest Last() const { return backend_.Boxes().back().request; }

    // Declared before dialog_ because members are built in declaration order and dialog_ is built
    // on backend_.
    HeadlessBackend backend_;
    COstrelDlg dialog_{backend_};
};

// Cut example: 2000 a's plus 100 b's keep 47 b's, for 2047 in all. A 2046-unit text plus an emoji
// that takes two UTF-16 units would reach 2048, so the whole emoji is dropped.
TEST_F(Messages, ShowErrorJoinsTheTextsDirectlyAndCutsAt2047) {
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<std::u16string> second;
        std::u16string expected;
    };
    const std::u16string a2000(2000, u'a');
    const Case cases[] = {
        {"alone", u"讀取錯誤!", std::nullopt, u"讀取錯誤!"},
        {"joined without a blank", u"無法寫入 Sector No:", u"3", u"無法寫入 Sector No:3"},
        {"empty second", u"x", u"", u"x"},
        {"exactly 2047", std::u16string(2047, u'a'), std::nullopt, std::u16string(2047, u'a')},
        {"cut in the first text", std::u16string(2048, u'a'), u"tail", std::u16string(2047, u'a')},
        {"cut in the second text", a2000, std::u16string(100, u'b'),
         a2000 + std::u16string(47, u'b')},
        {"cut keeps a character whole", std::u16string(2046, u'a'), u"\U0001F600",
         std::u16string(2046, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A present second text selects the two-argument form.
        if (c.second) {
            ShowError(dialog_, c.text, *c.second);
        } else {
            ShowError(dialog_, c.text);
        }
        const platform::BoxRequest box = Last();
        EXPECT_EQ(box.text, c.expected);
        EXPECT_EQ(box.caption, u"Frimware Update Message");
        EXPECT_EQ(box.icon, BoxIcon::Error);
        EXPECT_EQ(box.buttons, BoxButtons::Ok);
        EXPECT_TRUE(box.ownedByMainWindow);
    }
}

TEST_F(Messages, ShowErrorReturnsTheBoxesAnswer) {
    // The next box answers with the queued result instead of the backend's own answer.
    backend_.QueueBoxAnswer(BoxResult::Cancel);
    EXPECT_EQ(ShowError(dialog_, u"無法清除Code Flash"), BoxResult::Cancel);
}

TEST_F(Messages, InformationAndPlainBoxesCarryTheirCaptionsAndIcons) {
    // Each Show call records one box, so Last() reads the one just raised.
    ShowInformation(dialog_, u"Finished!");
    EXPECT_EQ(Last().text, u"Finished!");
    EXPECT_EQ(Last().caption, u"Frimware Update Message");
    EXPECT_EQ(Last().icon, BoxIcon::Information);
    ShowPlainMessage(dialog_, u"done");
    EXPECT_EQ(Last().caption, u"Ostrel");
    EXPECT_EQ(Last().icon, BoxIcon::None);
    EXPECT_EQ(Last().buttons, BoxButtons::Ok);
}

}  // namespace
