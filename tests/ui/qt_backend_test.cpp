// The Qt backend on the offscreen platform: layout from the font's metrics, the end of modal
// runs, Enter, message boxes, file dialogs, and a screenshot of Chinese control texts.
#include "platform/ui/qt/qt_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_inspect.h"
#include "tests/ui/qt_test_support.h"

namespace platform::ui::qt {
namespace {

constexpr int kGo = 10;
constexpr int kDefault = 11;
constexpr int kEdit = 12;
constexpr int kTimer = 7;
constexpr int kFailsafeMs = 10000;  // a test that hangs ends its run with this result instead
constexpr int kHungResult = -99;

// Template shared by most tests. ControlWidget indices follow its control list, so Exit is index
// 3.
const DialogTemplate& TestTemplate() {
    static const DialogTemplate dialogTemplate{
        400,
        u"Qt test",
        200,
        100,
        u"MS Shell Dlg",
        8,
        true,
        {
            {kGo, ControlKind::PushButton, u"Go", 5, 5, 40, 14},
            {kDefault, ControlKind::PushButton, u"Default", 50, 5, 40, 14, kStyleDefaultButton},
            {kEdit, ControlKind::EditBox, u"", 5, 25, 60, 14, kStyleBorder},
            {kIdCancel, ControlKind::PushButton, u"Exit", 150, 80, 40, 14},
        },
    };
    return dialogTemplate;
}

// Records command ids in arrival order and arms a failsafe on every init.
class TestDialog : public Dialog {
  public:
    using Dialog::Dialog;
    std::function<void()> onInit;
    std::function<void(int)> onTimer;
    std::vector<int> commands;

  protected:
    bool OnInitDialog() override {
        // The failsafe ends the run with kHungResult after kFailsafeMs. While the host is running,
        // the window is the timer's context object, so the callback is dropped if the window goes
        // first. It is armed before onInit, so it also covers whatever onInit schedules.
        QTimer::singleShot(kFailsafeMs, Host().IsRunning() ? WindowOf(Host()) : nullptr,
                           [this] { EndDialog(kHungResult); });
        if (onInit)
            onInit();
        return true;
    }
    void OnCommand(int id, Notification notification) override {
        // The id is recorded before the base handler runs, so a click that ends the run is still
        // listed.
        commands.push_back(id);
        Dialog::OnCommand(id, notification);
    }
    void OnTimer(int id) override {
        if (onTimer)
            onTimer(id);
    }
};

class QtBackendTest : public ::testing::Test {
  protected:
    // Each test gets its own backend, built with the test process's arguments.
    QtBackend backend_{QtTestArgc(), QtTestArgv()};
};

// Polling every 10 ms for up to 500 tries allows about five seconds for a modal window to appear.
// A window left open is rejected 3000 ms after the action.
constexpr int kModalPollMs = 10;
constexpr int kModalPollTries = 500;
constexpr int kModalCloseMs = 3000;

// Runs `action` on the dialog that becomes the active modal window, once one of type T is up.
// A dialog that the action leaves open is closed after a while, as a failure.
template <typename T>
void WhenModalAppears(std::function<void(T*)> action) {
    // The timer has no parent and is deleted through deleteLater on both exit paths. It only fires
    // while an event loop runs, in practice the blocking Show or ShowFileDialog the caller starts
    // next, so it must be set up before that call.
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        // A modal window of another type fails the qobject_cast and counts as one more try.
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(widget);
            // QPointer turns null if the dialog is deleted meanwhile, so the delayed check never
            // touches a freed object.
            QPointer<QDialog> left(widget);
            QTimer::singleShot(kModalCloseMs, [left] {
                if (!left || !left->isVisible())
                    return;
                ADD_FAILURE() << "the modal window stayed open";
                left->reject();
            });
        } else if (++*tries > kModalPollTries) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    poll->start(kModalPollMs);
}

// Controls that the template hides get their widgets when first shown, with what the program set
// meanwhile, in the template's tab and stacking order; a hidden control without an id (which
// nothing can show) is never built.
TEST_F(QtBackendTest, HiddenControlsAreBuiltWhenFirstShownWithTheirState) {
    constexpr int kLaterEdit = 20;
    constexpr int kLaterList = 21;
    static const DialogTemplate withHidden{
        401,
        u"Hidden",
        200,
        100,
        u"MS Shell Dlg",
        8,
        false,
        {
            {kGo, ControlKind::PushButton, u"Go", 5, 5, 40, 14},
            {kLaterEdit, ControlKind::EditBox, u"", 50, 5, 40, 14, kStyleBorder, false},
            {kLaterList, ControlKind::ComboBox, u"", 95, 5, 60, 50, kStyleVScroll, false},
            {kNoControlId, ControlKind::StaticText, u"never", 5, 25, 40, 9, kStyleNone, false},
            {kEdit, ControlKind::EditBox, u"", 5, 45, 60, 14, kStyleBorder},
        },
    };
    TestDialog dialog(withHidden, backend_);
    // Indices 1 to 3 are the controls the template hides, and none of them has a widget before it
    // is shown.
    for (std::size_t index : {1u, 2u, 3u}) EXPECT_EQ(ControlWidget(dialog.Host(), index), nullptr);
    // State set while a control is hidden is kept and applied when its widget is built.
    dialog.SetItemText(kLaterEdit, u"0x30");
    dialog.EnableItem(kLaterEdit, false);
    dialog.ComboAdd(kLaterList, u"0x00");
    dialog.ComboAdd(kLaterList, u"0x04");
    dialog.ComboSelect(kLaterList, 1);
    // Setting state does not build the widget; only ShowItem does.
    EXPECT_EQ(ControlWidget(dialog.Host(), 1), nullptr);

    dialog.ShowItem(kLaterEdit, true);
    dialog.ShowItem(kLaterList, true);
    auto* edit = qobject_cast<QLineEdit*>(ControlWidget(dialog.Host(), 1));
    auto* list = qobject_cast<QComboBox*>(ControlWidget(dialog.Host(), 2));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(list, nullptr);
    // The hidden label without an id stays unbuilt.
    EXPECT_EQ(ControlWidget(dialog.Host(), 3), nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("0x30"));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(edit->isHidden());
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(list->currentText(), QStringLiteral("0x04"));
    // Between "Go" and the last box, as the template lists them.
    QWidget* go = ControlWidget(dialog.Host(), 0);
    QWidget* last = ControlWidget(dialog.Host(), 4);
    // The new edit box sits in the focus chain right after Go, which is its template position, not
    // at the end.
    EXPECT_EQ(go->nextInFocusChain(), edit);
    const QObjectList& children = WindowOf(dialog.Host())->children();
    // The window's children follow template order, edit then list then the last box, even though
    // the last box was built first.
    EXPECT_LT(children.indexOf(list), children.indexOf(last));
    EXPECT_LT(children.indexOf(edit), children.indexOf(list));
}

// A read-only multi-line box is a log that the program sets whole each time: the box then holds
// exactly the text set, whether it is the old one with lines dropped at the top and added at the
// end (then the lines kept are not built again), the same, shorter, or unrelated; it shows its
// end and keeps no undo history.
TEST_F(QtBackendTest, AReadOnlyLogHoldsEveryTextSetAndKeepsTheLinesItHadAlready) {
    constexpr int kLog = 30;
    static const DialogTemplate withLog{
        402,
        u"Log",
        200,
        100,
        u"MS Shell Dlg",
        8,
        false,
        {
            {kLog, ControlKind::RichEdit, u"", 5, 5, 190, 90, kStyleMultiLine | kStyleReadOnly},
        },
    };
    const auto numbered = [](int first, int count, std::u16string_view end = u"\n") {
        std::u16string text;
        for (int i = first; i < first + count; ++i) {
            text += u"[  " + platform::DecimalText(i) + u".000 s] set  00 DE 05 01 線";
            text += end;
        }
        return text;
    };
    struct Step {
        const char* name;
        std::u16string text;
        int keptLine;  // a line of the text before whose block must survive; -1: none
    };
    const Step steps[] = {
        {"whole", numbered(0, 300), -1},
        {"eight dropped and eight added", numbered(8, 300), 100},
        {"the same text", numbered(8, 300), 50},
        {"lines added only", numbered(8, 310), 200},
        {"lines dropped only", numbered(20, 298), 100},
        {"no line end at the end", numbered(30, 280) + u"half", -1},
        {"after a text without a line end", numbered(30, 281), -1},
        {"unrelated", u"a\nb\na\nb\n", -1},
        {"an overlap after a repeated line", u"a\nb\nc\n", -1},
        {"CR LF line ends", numbered(0, 5, u"\r\n"), -1},
        {"empty", u"", -1},
        {"after empty", numbered(0, 3), -1},
    };
    TestDialog dialog(withLog, backend_);
    auto* box = qobject_cast<QPlainTextEdit*>(ControlWidget(dialog.Host(), 0));
    ASSERT_NE(box, nullptr);
    // The user state the test puts on the kept block. A block that is built again starts with Qt's
    // default state, not this one.
    constexpr int kMark = 4711;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTextBlock marked;
        QString markedText;
        if (step.keptLine >= 0) {
            // Block numbers count from 0 in the text shown now, so keptLine is a position in the
            // old text.
            marked = box->document()->findBlockByNumber(step.keptLine);
            ASSERT_TRUE(marked.isValid());
            marked.setUserState(kMark);
            markedText = marked.text();
        }
        dialog.SetItemText(kLog, step.text);
        std::u16string expected = step.text;
        // The widget holds LF only, so the CR of each CR LF pair is erased. at then points at the
        // LF, and the next search starts there.
        for (std::size_t at = expected.find(u"\r\n"); at != std::u16string::npos;
             at = expected.find(u"\r\n", at))
            expected.erase(at, 1);
        EXPECT_EQ(box->toPlainText(), QString::fromStdU16String(expected));
        // The program reads it back with CR LF line ends, as every multi-line box.
        std::u16string readBack;
        // Reading back turns every LF into CR LF, so "a\nb" reads as "a\r\nb".
        for (char16_t c : expected)
            readBack += c == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, c);
        EXPECT_EQ(dialog.GetItemText(kLog), readBack);
        // A cursor at the end means the box is showing its last lines.
        EXPECT_TRUE(box->textCursor().atEnd());
        // There are no undo steps after any set, including the sets that only added or dropped
        // lines.
        EXPECT_EQ(box->document()->availableUndoSteps(), 0);
        if (step.keptLine >= 0) {
            bool survived = false;
            for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
                survived = survived || (block.userState() == kMark && block.text() == markedText);
            EXPECT_TRUE(survived) << "the kept line was built again";
        }
    }
}

TEST_F(QtBackendTest, ControlsArePlacedInPixelsFromTheFontsBaseUnits) {
    // Base units come from the template's font, and both must be positive for the pixel
    // conversions below to mean anything.
    const DialogFontInfo font = QtBackend::FontInfo(TestTemplate());
    ASSERT_GT(font.baseX, 0);
    ASSERT_GT(font.baseY, 0);
    TestDialog dialog(TestTemplate(), backend_);
    QDialog* window = WindowOf(dialog.Host());
    ASSERT_NE(window, nullptr);
    // Template sizes are in dialog units. The window's pixel size is 200 × 100 units converted
    // with the font's base units.
    EXPECT_EQ(window->size(),
              QSize(DialogUnitsToPixelsX(200, font.baseX), DialogUnitsToPixelsY(100, font.baseY)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Qt test"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QWidget* exit = ControlWidget(dialog.Host(), 3);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->geometry(),
              QRect(DialogUnitsToPixelsX(150, font.baseX), DialogUnitsToPixelsY(80, font.baseY),
                    DialogUnitsToPixelsX(40, font.baseX), DialogUnitsToPixelsY(14, font.baseY)));
    // Each control widget carries its id in the controlId property.
    EXPECT_EQ(exit->property("controlId").toInt(), kIdCancel);
}

TEST_F(QtBackendTest, EscCloseBoxAndExitEndTheRunWithCancelWhileATimerRuns) {
    // The three ways are an Escape key event sent to the window, closing the window, and clicking
    // Exit at index 3.
    const std::function<void(TestDialog&)> ways[] = {
        [](TestDialog& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(WindowOf(d.Host()), &escape);
        },
        [](TestDialog& d) { WindowOf(d.Host())->close(); },
        [](TestDialog& d) { static_cast<QPushButton*>(ControlWidget(d.Host(), 3))->click(); },
    };
    for (const auto& end : ways) {
        TestDialog dialog(TestTemplate(), backend_);
        int ticks = 0;
        dialog.onInit = [&] { dialog.SetTimer(kTimer, Millis(10)); };
        dialog.onTimer = [&](int) {
            // The run is ended from inside the third 10 ms tick, while the timer is still set.
            if (++ticks == 3)
                end(dialog);
        };
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
        EXPECT_EQ(ticks, 3);
        // All three ways arrive as one kIdCancel command.
        EXPECT_EQ(dialog.commands, std::vector<int>{kIdCancel});
        // The timer ended with the run, so KillTimer finds nothing to kill.
        EXPECT_FALSE(dialog.KillTimer(kTimer));  // died with the run
        EXPECT_FALSE(WindowOf(dialog.Host())->isVisible());
    }
}

TEST_F(QtBackendTest, EndingTheRunWhileInitialisingNeverShowsTheWindow) {
    TestDialog dialog(TestTemplate(), backend_);
    // EndDialog during init makes DoModal return 5, and the window is never made visible.
    dialog.onInit = [&] { dialog.EndDialog(5); };
    EXPECT_EQ(dialog.DoModal(), 5);
    EXPECT_FALSE(WindowOf(dialog.Host())->isVisible());
}

TEST_F(QtBackendTest, EnterPressesTheFocusedButtonElseTheDefaultButton) {
    TestDialog dialog(TestTemplate(), backend_);
    dialog.onInit = [&] {
        // A zero-delay timer runs once the modal loop is processing events, so after the window is
        // up.
        QTimer::singleShot(0, [&] {
            QDialog* window = WindowOf(dialog.Host());
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            dialog.FocusItem(kGo);
            // With the focus on Go, Enter presses Go. With the focus on the edit box, which is no
            // button, Enter presses the default button. So commands ends up as Go, then Default.
            QApplication::sendEvent(window, &enter);
            dialog.FocusItem(kEdit);
            QApplication::sendEvent(window, &enter);
            dialog.EndDialog(kIdOk);
        });
    };
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kGo, kDefault}));
}

TEST_F(QtBackendTest, MessageBoxesShowCaptionIconButtonsAndPlainText) {
    struct Case {
        BoxIcon icon;
        BoxButtons buttons;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::StandardButton press;
        BoxResult expected;
    };
    // Each case maps the portable icon and buttons to the Qt ones, clicks one button and expects
    // the matching portable result.
    const Case cases[] = {
        {BoxIcon::Error, BoxButtons::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         BoxResult::Ok},
        {BoxIcon::Information, BoxButtons::OkCancel, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, BoxResult::Cancel},
        {BoxIcon::None, BoxButtons::YesNo, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, BoxResult::No},
        {BoxIcon::Question, BoxButtons::YesNoCancel, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         BoxResult::Yes},
    };
    TestDialog dialog(TestTemplate(), backend_);
    for (const Case& c : cases) {
        bool seen = false;
        // This is set up before Show, because Show blocks in the box's own loop, where the poll
        // finds the box.
        WhenModalAppears<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Frimware Update Message"));
            EXPECT_EQ(box->text(), QStringLiteral("<b>無法寫入 Sector No:</b>3"));
            // The text contains tags, but plain-text format shows them literally.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.qtIcon);
            EXPECT_EQ(box->standardButtons(), c.qtButtons);
            // A box owned by the main window, the default for a request, is parented to the
            // dialog's window.
            EXPECT_EQ(box->parentWidget(), WindowOf(dialog.Host()));
            box->button(c.press)->click();
        });
        const BoxResult result = dialog.Show(
            {u"<b>無法寫入 Sector No:</b>3", u"Frimware Update Message", c.icon, c.buttons});
        EXPECT_TRUE(seen);
        EXPECT_EQ(result, c.expected);
    }
}

// A report box holds its whole text, however long, in a read-only scrolling view, and answers
// Save for its "Save…" button and OK for OK. The picture of the first one goes to the build's
// screenshots folder.
TEST_F(QtBackendTest, AReportBoxHoldsItsWholeTextAndOffersSave) {
    std::u16string report = u"-------------------[ Error Count=400 ]-------------------\n";
    // Builds 400 lines such as "0xb01    0x12   0x34" for i = 1. The letter cycles from a to f
    // through i % 6 and the digit from 0 to 9 through i % 10.
    for (int i = 0; i < 400; ++i) {
        report += u"0x" + std::u16string(1, static_cast<char16_t>(u'a' + i % 6)) + u"0" +
                  std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"    0x12   0x34\n";
    }
    TestDialog dialog(TestTemplate(), backend_);
    for (const bool save : {true, false}) {
        bool seen = false;
        WhenModalAppears<QDialog>([&](QDialog* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Frimware Update Message"));
            auto* view = box->findChild<QPlainTextEdit*>(QStringLiteral("reportView"));
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->isReadOnly());
            EXPECT_EQ(view->toPlainText(), QString::fromStdU16String(report));
            EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
            QPushButton* saveButton = nullptr;
            QPushButton* okButton = nullptr;
            // The Save button is found by its text, and any other push button is taken as OK.
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                if (button->text() ==
                    QString::fromStdU16String(std::u16string(platform::kSaveBoxButtonText)))
                    saveButton = button;
                else
                    okButton = button;
            }
            ASSERT_NE(saveButton, nullptr);
            ASSERT_NE(okButton, nullptr);
            if (save) {
                // Only the save iteration, which runs first, writes the screenshot.
                QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
                EXPECT_TRUE(
                    box->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/verify_report.png")));
            }
            (save ? saveButton : okButton)->click();
        });
        BoxRequest request{report, u"Frimware Update Message", BoxIcon::Error, BoxButtons::Ok};
        // With scrolling and offersSave set, the test waits for a QDialog that has a reportView
        // child rather than for a QMessageBox.
        request.scrolling = true;
        request.offersSave = true;
        EXPECT_EQ(dialog.Show(request), save ? BoxResult::Save : BoxResult::Ok);
        EXPECT_TRUE(seen);
    }
}

TEST_F(QtBackendTest, AQuestionWhoseDefaultIsNoAnswersNoToEnterAndEsc) {
    TestDialog dialog(TestTemplate(), backend_);
    for (const bool defaultNo : {false, true}) {
        WhenModalAppears<QMessageBox>([defaultNo](QMessageBox* box) {
            // With defaultNo, both the default button (Enter) and the escape button (Esc) are No;
            // without it, neither is. Clicking Yes must still answer Yes.
            EXPECT_EQ(box->defaultButton() == box->button(QMessageBox::No), defaultNo);
            EXPECT_EQ(box->escapeButton() == box->button(QMessageBox::No), defaultNo);
            box->button(QMessageBox::Yes)->click();
        });
        BoxRequest question{u"Replace?", u"Frimware Update Message", BoxIcon::Question,
                            BoxButtons::YesNo};
        question.defaultNo = defaultNo;
        EXPECT_EQ(dialog.Show(question), BoxResult::Yes);
    }
}

// A question whose safe answer is No: Enter, pressed at once, answers No.
TEST_F(QtBackendTest, ABoxPressesTheDefaultButtonItNamesOnEnter) {
    TestDialog dialog(TestTemplate(), backend_);
    WhenModalAppears<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Enter sent straight to the box presses its default button, No.
        QApplication::sendEvent(box, &enter);
    });
    BoxRequest request{u"Write anyway?", u"Frimware Update Message", BoxIcon::Warning,
                       BoxButtons::YesNo};
    request.defaultNo = true;
    EXPECT_EQ(dialog.Show(request), BoxResult::No);
}

TEST_F(QtBackendTest, BoxWithoutOwnerHasNoParentAndTopMostStaysOnTop) {
    TestDialog dialog(TestTemplate(), backend_);
    WhenModalAppears<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->parentWidget(), nullptr);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        box->button(QMessageBox::Ok)->click();
    });
    // The two flags after the buttons mean the box is not owned by the main window and is
    // top-most.
    EXPECT_EQ(dialog.Show({u"=====", u"OSTREL V3", BoxIcon::None, BoxButtons::Ok, false, true}),
              BoxResult::Ok);
}

TEST_F(QtBackendTest, BoxAskedForByAWorkerThreadIsShownByTheWindowsThread) {
    TestDialog dialog(TestTemplate(), backend_);
    std::atomic<bool> shownOnWindowThread{false};
    WhenModalAppears<QMessageBox>([&](QMessageBox* box) {
        shownOnWindowThread = box->thread() == QThread::currentThread() &&
                              QThread::currentThread() == QApplication::instance()->thread();
        box->button(QMessageBox::Ok)->click();
    });
    std::atomic<bool> done{false};
    BoxResult result = BoxResult::Cancel;
    // Show on a worker thread blocks there until the box is answered on the window thread.
    std::thread worker([&] {
        result = dialog.Show({u"Open failed", u"Open failed"});
        done = true;
    });
    // The main thread runs a local event loop so the backend can show the box and the poll can
    // find it. Joining first would leave no loop running on the window thread. The 5 ms check
    // quits the loop once the worker is done.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    worker.join();
    EXPECT_TRUE(shownOnWindowThread);
    EXPECT_EQ(result, BoxResult::Ok);
}

class QtFileDialogTest : public QtBackendTest {
  protected:
    void SetUp() override {
        // The folder name includes the process id so separate test processes do not share it, and
        // any leftover folder is removed first.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ostrel-qt-files-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "x.Dat") << "x";
        std::ofstream(folder_ / "y.txt") << "y";
        previous_ = std::filesystem::current_path();
        // The dialogs open in the current folder, and the listing tests expect it to be this one.
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // The previous folder is restored before this one is removed.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// What the user does: types the name into the dialog's name field and presses Enter.
void TypeFileName(QFileDialog* dialog, const QString& name) {
    // The non-native dialog's name field, found by its object name.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
    // Accepting reads the typed name, just as Enter would.
    static_cast<QDialog*>(dialog)->accept();
}

// The names the dialog lists in its folder once it has read it.
QStringList ListedNames(QFileDialog* dialog) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        return {};
    // The model reads the folder asynchronously. The loop runs up to 500 rounds of 10 ms event
    // processing, fetching more each time, until the folder has rows. If it never does, the list
    // comes back empty.
    const QModelIndex folder = model->index(dialog->directory().absolutePath());
    for (int i = 0; i < 500 && model->rowCount(folder) == 0; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (model->canFetchMore(folder))
            model->fetchMore(folder);
    }
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row) {
        names << model->fileName(model->index(row, 0, folder));
    }
    return names;
}

TEST_F(QtFileDialogTest, OpenDialogFindsAnUpperCaseExtensionUnderALowerCaseFilter) {
    TestDialog dialog(TestTemplate(), backend_);
    QStringList listed;
    WhenModalAppears<QFileDialog>([&](QFileDialog* fileDialog) {
        EXPECT_TRUE(fileDialog->testOption(QFileDialog::DontUseNativeDialog));
        listed = ListedNames(fileDialog);
        TypeFileName(fileDialog, QStringLiteral("x.Dat"));
    });
    const auto path = dialog.ShowFileDialog(
        {FileDialogKind::Open, u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||", u"Dat"});
    // The filter is *.dat, yet x.Dat is listed and y.txt is not: the match ignores case.
    EXPECT_EQ(listed, QStringList{QStringLiteral("x.Dat")});
    ASSERT_TRUE(path.has_value());
    // The answer is the absolute path inside the test folder.
    EXPECT_EQ(*path, FromUtf8((folder_ / "x.Dat").string()));
}

TEST_F(QtFileDialogTest, AllFilesFilterListsEveryFile) {
    TestDialog dialog(TestTemplate(), backend_);
    QStringList listed;
    WhenModalAppears<QFileDialog>([&](QFileDialog* fileDialog) {
        listed = ListedNames(fileDialog);
        // Rejecting answers the dialog as Cancel, so ShowFileDialog gives nullopt.
        fileDialog->reject();
    });
    EXPECT_EQ(dialog.ShowFileDialog({FileDialogKind::Open, u"All Files (*.*)|*.*||", u"Dat"}),
              std::nullopt);
    listed.sort();
    // The list is sorted because the model's order is not what the test checks.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("x.Dat"), QStringLiteral("y.txt")}));
}

TEST_F(QtFileDialogTest, SaveDialogAddsTheDefaultExtensionToATypedName) {
    TestDialog dialog(TestTemplate(), backend_);
    WhenModalAppears<QFileDialog>([&](QFileDialog* fileDialog) {
        EXPECT_EQ(fileDialog->acceptMode(), QFileDialog::AcceptSave);
        // Overwrite confirmation stays on for Save.
        EXPECT_FALSE(fileDialog->testOption(QFileDialog::DontConfirmOverwrite));
        TypeFileName(fileDialog, QStringLiteral("macro"));
    });
    const auto path = dialog.ShowFileDialog(
        {FileDialogKind::Save, u"Macro File (*.Mac)|*.mac|All Files (*.*)|*.*||", u"MAC"});
    ASSERT_TRUE(path.has_value());
    // "macro" has no extension, so the default "MAC" is added with its case as given.
    EXPECT_EQ(*path, FromUtf8((folder_ / "macro.MAC").string()));
}

// Chinese texts of the engineering controls, drawn with the dialog font: written to the build
// folder for a look (missing glyphs show as boxes).
TEST_F(QtBackendTest, ChineseControlTextsScreenshot) {
    static const DialogTemplate cjk{
        401,
        u"合併檔案",
        235,
        60,
        u"MS Shell Dlg",
        8,
        false,
        {
            {kNoControlId, ControlKind::GroupBox, u"記憶體管理", 7, 2, 221, 52},
            {3, ControlKind::PushButton, u"加入檔案", 13, 13, 50, 16, kStyleDefaultButton},
            {1, ControlKind::PushButton, u"確定", 122, 13, 50, 16, kStyleDefaultButton},
            {2, ControlKind::PushButton, u"取消", 175, 13, 50, 16, kStyleDefaultButton},
            {20, ControlKind::PushButton, u"本版本支援IC列表", 13, 33, 70, 14},
            {21, ControlKind::StaticText, u" 起始位址:", 90, 36, 40, 9},
            {22, ControlKind::PushButton, u"更新韌體(DBG)", 135, 33, 60, 14},
        },
    };
    // Without this font family the glyphs would show as boxes. The check is only an expectation,
    // so the picture is still written.
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK TC")));
    TestDialog dialog(cjk, backend_);
    bool saved = false;
    dialog.onInit = [&] {
        // The picture is grabbed from a zero-delay timer, once the modal loop runs and the window
        // is up, and then the run is ended.
        QTimer::singleShot(0, [&] {
            QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
            const QPixmap shot = WindowOf(dialog.Host())->grab();
            saved = shot.save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/cjk_controls.png"));
            dialog.EndDialog(kIdCancel);
        });
    };
    dialog.DoModal();
    // Only the save result is checked; the picture itself is for a person to look at.
    EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace platform::ui::qt
