// The engineering window's status line and log pane: what the status line says of the controller
// (or of none), what "ReScan" found; the log of every feature report that crossed the bus and
// every box, in the order they came, and "Save log…".
#include <string>
#include <string_view>
#include <vector>

#include "eeprom_fixture.h"
#include "platform/text.h"

namespace e2e {
namespace {

class EngineeringLogTest : public EepromWindowTest {
  protected:
    std::u16string Pane() { return Control(ids::kLogView).text; }
    std::u16string Status() { return Control(ids::kStatusLineText).text; }
};

// The bytes of a transfer as the controller logged them, as the pane writes them after the
// direction ("set  00 df 40 00").
std::u16string BytesAsLogged(std::u16string_view direction, const Bytes& bytes) {
    std::u16string text(direction);
    text += u' ';
    for (std::size_t i = 0; i < bytes.size() && i < 12; ++i) {
        text += u' ';
        text += platform::HexDigits(bytes[i], 2);
    }
    return text;
}

TEST_F(EngineeringLogTest, ThePaneShowsEveryTransferAndBoxInTheOrderTheyCame) {
    VirtualController& controller = AddController();
    std::u16string pane;
    std::size_t readAt = 0;
    Session([&](HeadlessWindow& window) {
        controller.Log().Clear();
        ASSERT_TRUE(window.TypeText(ids::kMemoryAddressEdit, u"0x3f"));
        ASSERT_TRUE(window.Click(ids::kMemoryReadNextButton));
        ASSERT_TRUE(window.TypeText(ids::kMemoryAddressEdit, u"zz"));
        ASSERT_TRUE(window.Click(ids::kMemoryReadNextButton));  // "位址錯誤: zz"
        window.RunFor(Millis(1000));
        pane = Pane();
        EXPECT_FALSE(window.TimerRunning(timer_ids::kLogRefresh)) << "refreshing with nothing new";
    });
    const auto sets = controller.Log().Of(TransferKind::CommandSet);
    ASSERT_FALSE(sets.empty());
    std::size_t at = 0;
    for (const auto& set : sets) {
        const std::u16string line = BytesAsLogged(u"set", set.bytes);
        const std::size_t found = pane.find(line, at);
        ASSERT_NE(found, std::u16string::npos) << platform::ToUtf8(line) << " after " << at;
        at = found;
    }
    readAt = at;
    const auto gets = CommandGets(controller);
    ASSERT_FALSE(gets.empty());
    EXPECT_NE(pane.find(BytesAsLogged(u"get", gets.back().bytes)), std::u16string::npos);
    const std::size_t box = pane.find(u"box Frimware Update Message: 位址錯誤: zz");
    ASSERT_NE(box, std::u16string::npos) << platform::ToUtf8(pane);
    EXPECT_GT(box, readAt) << "the box came after the read";
}

TEST_F(EngineeringLogTest, SaveLogWritesTheLogAsTheUserNamesIt) {
    AddController();
    const auto path = PathIn("session");  // the dialog adds ".txt"
    backend_.QueueFileAnswer(path);
    std::u16string pane;
    Session([&](HeadlessWindow& window) {
        window.RunFor(Millis(1000));
        pane = Pane();
        ASSERT_TRUE(window.Click(ids::kSaveLogButton));
    });
    ASSERT_FALSE(pane.empty());
    const Bytes file = ReadFile(folder_ / "session.txt");
    // The pane shows every line of so short a log, with CR LF line ends as the file has them.
    EXPECT_EQ(std::string(file.begin(), file.end()), platform::ToUtf8(pane));
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"已寫入檔案:\n" + path + u".txt"});
}

TEST_F(EngineeringLogTest, TheStatusLineFollowsTheController) {
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    Run([&](HeadlessWindow& window) {
        window.RunFor(kSelected);
        EXPECT_EQ(Status(), u"沒有控制器: 請插上一個控制器");
        Attach(controller);
        window.RunFor(kSelected);
        const std::u16string shown = Status();
        EXPECT_TRUE(shown.starts_with(u"控制器 [0]: Ostrel Gaming Mouse, 晶片 0x3301, 韌體版本 21"))
            << platform::ToUtf8(shown);
        ASSERT_TRUE(window.Click(ids::kRescanButton));
        EXPECT_EQ(Status(), u"ReScan: 找到 1 個控制器 - " + shown);
        controller.Unplug();
        ASSERT_TRUE(window.Click(ids::kRescanButton));
        EXPECT_EQ(Status(), u"ReScan: 找到 0 個控制器 - 沒有控制器: 請插上一個控制器");
        window.Click(ids::kExit);
    });
}

// A disabled button says why in its tooltip; an enabled one says nothing.
TEST_F(EngineeringLogTest, DisabledButtonsSayWhy) {
    VirtualController& controller = AddController(DefaultConfig(), /*attach=*/false);
    const Bytes image = PatternImage(8192, 1);
    backend_.QueueFileAnswer(WriteImageDat("image.Dat", image));
    Run([&](HeadlessWindow& window) {
        window.RunFor(kSelected);
        EXPECT_FALSE(Control(ids::kBurnButton).enabled);
        EXPECT_EQ(Control(ids::kBurnButton).toolTip, u"沒有控制器: 請插上一個控制器");
        Attach(controller);
        window.RunFor(kSelected);
        EXPECT_TRUE(Control(ids::kBurnButton).enabled);
        EXPECT_EQ(Control(ids::kBurnButton).toolTip, u"");
        EXPECT_EQ(Control(ids::kQuickEraseButton).toolTip, u"尚未燒錄: 沒有可清除的位址");
        EXPECT_EQ(Control(ids::kStopRunButton).toolTip, u"沒有執行中的工作");
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        window.RunFor(Millis(1000));
        EXPECT_EQ(Control(ids::kVerifyButton).toolTip, u"執行中: 請等目前的工作結束");
        EXPECT_EQ(Control(ids::kStopRunButton).toolTip, u"");
        ASSERT_TRUE(window.Click(ids::kStopRunButton));
        EXPECT_EQ(Control(ids::kVerifyButton).toolTip, u"");
        // The frame boxes say which byte of the command report they are.
        EXPECT_EQ(Control(ids::kFrameByte1).toolTip, u"命令位元組 1");
        EXPECT_EQ(Control(ids::kFrameByte8).toolTip, u"命令位元組 8");
        window.Click(ids::kExit);
    });
}

// The plain window has no log: nothing is noted, nothing refreshes.
TEST(PlainWindowLog, ThePlainWindowHasNone) {
    HeadlessBackend backend;
    COstrelDlg dialog(backend);
    EXPECT_EQ(dialog.Log(), nullptr);
}

}  // namespace
}  // namespace e2e
