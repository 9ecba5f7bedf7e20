// Closing the engineering window while a run writes the controller asks first; Esc typed into one
// of its boxes stays in the box.
#include "eeprom_fixture.h"

namespace e2e {
namespace {

constexpr std::size_t kEepromBytes = 8192;

class StopQuestionTest : public EepromWindowTest {};

// The burn goes on while the question is open and after No; "燒錄完成!!" comes with the whole
// image.
TEST_F(StopQuestionTest, ClosingDuringABurnAsksAndNoLetsTheBurnFinish) {
    VirtualController& controller = AddController();
    const Bytes image = PatternImage(kEepromBytes, 5);
    backend_.QueueFileAnswer(WriteImageDat("image.Dat", image));
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        ASSERT_TRUE(window.RunUntil([&] { return EepromWrites(controller) >= 5; }, kRunLimit));
        backend_.QueueBoxAnswer(platform::BoxResult::No);
        EXPECT_TRUE(window.PressClose());
        EXPECT_TRUE(window.IsRunning());
        backend_.QueueBoxAnswer(platform::BoxResult::No);
        EXPECT_TRUE(window.Click(ids::kExit));
        EXPECT_TRUE(window.IsRunning());
    });
    EXPECT_EQ(controller.Eeprom(), image);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"燒錄完成!!"});
    // The burn's own question, then the two questions of the close box and "Exit".
    const auto boxes = Boxes();
    ASSERT_GE(boxes.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(boxes[i].request.defaultNo);
        EXPECT_NE(boxes[i].request.text.find(u"正在寫入控制器的 EEPROM"), std::u16string::npos);
    }
}

TEST_F(StopQuestionTest, YesClosesTheWindowInTheMiddleOfTheBurn) {
    VirtualController& controller = AddController();
    backend_.QueueFileAnswer(WriteImageDat("image.Dat", PatternImage(kEepromBytes, 5)));
    std::size_t writesAtClose = 0;
    Run([&](HeadlessWindow& window) {
        window.RunFor(kSelected);
        ASSERT_TRUE(window.Click(ids::kBurnButton));
        ASSERT_TRUE(window.RunUntil([&] { return EepromWrites(controller) >= 5; }, kRunLimit));
        writesAtClose = EepromWrites(controller);
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        EXPECT_TRUE(window.PressEscape());
        EXPECT_FALSE(window.IsRunning());
    });
    dialog_.reset();
    backend_.Clock().Advance(Millis(60000));
    EXPECT_EQ(EepromWrites(controller), writesAtClose);
    EXPECT_TRUE(Messages().empty());
}

// Esc in a box that takes text keeps the window; Esc with a button focused, and "Exit", close it
// without a question when no run is going on.
TEST_F(StopQuestionTest, EscInAnEditBoxDoesNotCloseTheEngineeringWindow) {
    AddController();
    const int result = Run([&](HeadlessWindow& window) {
        window.RunFor(kSelected);
        for (int box : {ids::kMemoryAddressEdit, ids::kSensorAddressEdit, ids::kEraseStartEdit}) {
            ASSERT_TRUE(window.TypeText(box, u"12"));
            EXPECT_TRUE(window.PressEscape());
            EXPECT_TRUE(window.IsRunning()) << box;
        }
        EXPECT_TRUE(window.Click(ids::kExit));
        EXPECT_FALSE(window.IsRunning());
    });
    EXPECT_EQ(result, platform::ui::kIdCancel);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace e2e
