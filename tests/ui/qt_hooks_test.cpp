// The Qt backend's hooks for programs that drive the window themselves (the demo): the box hook
// that answers message boxes in place of the user, and the picture of a window saved as PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_inspect.h"
#include "tests/ui/qt_test_support.h"

namespace platform::ui::qt {
namespace {

// Period of the timers that look for modal windows, short so a box or dialog is found soon after
// it opens.
constexpr int kWaitPollMs = 5;

// Built once on first call and shared by every test; its last button carries kIdCancel, the id the
// tests pass to EndDialog.
const DialogTemplate& HookTemplate() {
    static const DialogTemplate dialogTemplate{
        402,
        u"Hook test",
        160,
        80,
        u"MS Shell Dlg",
        8,
        false,
        {
            {10, ControlKind::PushButton, u"Go", 5, 5, 40, 14},
            {11, ControlKind::EditBox, u"text", 5, 25, 80, 14, kStyleBorder},
            {kIdCancel, ControlKind::PushButton, u"Exit", 110, 60, 40, 14},
        },
    };
    return dialogTemplate;
}

class QtHooksTest : public ::testing::Test {
  protected:
    QtBackend backend_{QtTestArgc(), QtTestArgv()};
};

// Presses `press` on every message box that comes up; with nothing to press, a box that appears
// is counted and closed at once.
struct BoxWatcher {
    explicit BoxWatcher(std::optional<QMessageBox::StandardButton> press) {
        // The lambda captures this, so the watcher must stay where it was built while the timer
        // runs; as a local of each test it lives to the test's end, and its timer goes with it.
        QObject::connect(&poll, &QTimer::timeout, [this, press] {
            // Only a QMessageBox that is the active modal widget counts; the test's own window and
            // any other modal widget are passed over.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++appeared;
            // With a button given, the box ends as if the user clicked it, so Show returns that
            // button's result.
            if (press)
                box->button(*press)->click();
            else
                box->reject();
        });
        poll.start(kWaitPollMs);
    }
    QTimer poll;
    int appeared = 0;
};

TEST_F(QtHooksTest, AnAnswerFromTheHookReplacesTheBoxForWindowsMadeBeforeIt) {
    Dialog dialog(HookTemplate(), backend_);  // made before the hook is set
    std::vector<BoxRequest> seen;
    // Answers No for Yes/No boxes and Ok for anything else, and records each request so the fields
    // that reached the hook can be checked.
    backend_.SetBoxHook([&](const BoxRequest& request) -> std::optional<BoxResult> {
        seen.push_back(request);
        return request.buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Ok;
    });
    // Presses nothing, so any box that got past the hook would be counted and closed, failing the
    // zero check below.
    BoxWatcher watcher(std::nullopt);

    const BoxRequest error{u"無法寫入 Sector No:3", u"Frimware Update Message", BoxIcon::Error,
                           BoxButtons::Ok};
    const BoxRequest question{u"Overwrite?",     u"Ostrel", BoxIcon::Question,
                              BoxButtons::YesNo, false,     true};
    EXPECT_EQ(dialog.Show(error), BoxResult::Ok);
    EXPECT_EQ(dialog.Show(question), BoxResult::No);

    EXPECT_EQ(watcher.appeared, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, error.text);
    EXPECT_EQ(seen[0].caption, error.caption);
    EXPECT_EQ(seen[0].icon, BoxIcon::Error);
    EXPECT_EQ(seen[1].buttons, BoxButtons::YesNo);
    EXPECT_FALSE(seen[1].ownedByMainWindow);
    EXPECT_TRUE(seen[1].topMost);
}

TEST_F(QtHooksTest, WithoutAnAnswerTheUserAnswersTheRealBox) {
    struct Case {
        const char* name;
        bool installEmptyHook;  // else a hook that looks and gives no answer
    };
    // Both rows must end with the real box: a hook that returns nullopt is asked once and then
    // falls through, while a hook replaced by an empty one is never called.
    const Case cases[] = {{"hook without answer", false}, {"hook removed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(HookTemplate(), backend_);
        int calls = 0;
        backend_.SetBoxHook([&](const BoxRequest&) -> std::optional<BoxResult> {
            ++calls;
            return std::nullopt;
        });
        if (c.installEmptyHook)
            backend_.SetBoxHook({});
        BoxWatcher watcher(QMessageBox::Cancel);
        EXPECT_EQ(dialog.Show({u"Finished!", u"Frimware Update Message", BoxIcon::Information,
                               BoxButtons::OkCancel}),
                  BoxResult::Cancel);
        EXPECT_EQ(watcher.appeared, 1);
        EXPECT_EQ(calls, c.installEmptyHook ? 0 : 1);
    }
}

TEST_F(QtHooksTest, TheFileDialogHookAnswersWithAPathOrCancelAndCanLetTheDialogAppear) {
    Dialog dialog(HookTemplate(), backend_);
    const FileDialogRequest request{FileDialogKind::Open,
                                    u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||", u"Dat"};
    std::vector<FileDialogRequest> seen;
    // The hook returns whatever `next` holds when it is called, so each call is steered by
    // reassigning it: a path, a cancel, or, as the outer nullopt, no answer.
    std::optional<FileDialogAnswer> next = FileDialogAnswer(u"/tmp/image.Dat");
    backend_.SetFileDialogHook([&](const FileDialogRequest& asked) {
        seen.push_back(asked);
        return next;
    });
    EXPECT_EQ(dialog.ShowFileDialog(request), std::optional<std::u16string>(u"/tmp/image.Dat"));
    next = FileDialogAnswer(std::nullopt);  // the hook cancels
    EXPECT_EQ(dialog.ShowFileDialog(request), std::nullopt);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].filter, request.filter);
    EXPECT_EQ(seen[0].defaultExtension, u"Dat");

    // No answer: the real dialog appears and the user (here a timer) cancels it.
    next = std::nullopt;
    int appeared = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Skips the test's own window so that only a newly opened modal, the file dialog, is
        // counted.
        if (modal == nullptr || modal == WindowOf(dialog.Host()))
            return;
        ++appeared;
        if (auto* fileDialog = qobject_cast<QDialog*>(modal))
            fileDialog->reject();
    });
    poll.start(kWaitPollMs);
    EXPECT_EQ(dialog.ShowFileDialog(request), std::nullopt);
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(seen.size(), 3u);
    // Clears the hook before `seen` and `next`, which it captures by reference, go out of scope.
    backend_.SetFileDialogHook({});
}

TEST_F(QtHooksTest, TheHookRunsOnTheWindowsThreadForABoxAskedForByAWorker) {
    Dialog dialog(HookTemplate(), backend_);
    // The thread the application object lives on, which is also the thread running this test body.
    QThread* windowThread = QApplication::instance()->thread();
    std::atomic<bool> onWindowThread{false};
    backend_.SetBoxHook([&](const BoxRequest&) -> std::optional<BoxResult> {
        onWindowThread = QThread::currentThread() == windowThread;
        return BoxResult::Yes;
    });
    // Had the hook been bypassed, the real box would be answered No, so a Yes result shows the
    // hook answered.
    BoxWatcher watcher(QMessageBox::No);
    std::atomic<bool> done{false};
    // Starts as Cancel, a value neither the hook nor the watcher gives, so a result never written
    // fails the check.
    BoxResult result = BoxResult::Cancel;
    std::thread worker([&] {
        result = dialog.Show({u"Open failed", u"Open failed", BoxIcon::None, BoxButtons::YesNo});
        done = true;
    });
    // The hook runs on the window thread while the worker waits in Show, so this thread must keep
    // processing events until the worker reports done; joining before that loop would block it.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done)
            loop.quit();
    });
    check.start(kWaitPollMs);
    loop.exec();
    worker.join();
    EXPECT_EQ(watcher.appeared, 0);
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(result, BoxResult::Yes);
}

class QtWindowImageTest : public QtHooksTest {
  protected:
    void SetUp() override {
        // The process id in the name keeps two runs at once from sharing the folder; a leftover
        // from an earlier run is removed before it is made again.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ostrel-qt-shots-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(QtWindowImageTest, SavesThePictureOfTheRunningWindowWithItsControls) {
    Dialog dialog(HookTemplate(), backend_);
    const std::string path = (folder_ / "window.png").string();
    bool saved = false;
    // The picture is taken from inside the modal loop, once the window is up, and the dialog then
    // ends itself so DoModal returns.
    QTimer::singleShot(0, [&] {
        saved = QtBackend::SaveWindowImage(dialog.Host(), path);
        dialog.EndDialog(kIdCancel);
    });
    dialog.DoModal();
    ASSERT_TRUE(saved);

    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    const QDialog* window = WindowOf(dialog.Host());
    // Saved in device pixels: a window 160 logical pixels wide at ratio 2 gives an image 320
    // pixels wide.
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());
    // A drawn window: the background, the button faces and frames, the edit box and its text.
    QSet<QRgb> colours;
    // Every second pixel in both directions, a quarter of the image, is enough to see the distinct
    // colours.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 3);
}

TEST_F(QtWindowImageTest, FailsForAnUnwritablePathAndForAWindowOfAnotherBackend) {
    Dialog dialog(HookTemplate(), backend_);
    // A parent folder that does not exist makes the save fail, and the save must not create it.
    EXPECT_FALSE(
        QtBackend::SaveWindowImage(dialog.Host(), (folder_ / "missing" / "window.png").string()));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));

    headless::HeadlessBackend headless;
    // A dialog hosted by the headless backend is not a window of the Qt backend, so the save is
    // refused and nothing is written.
    Dialog other(HookTemplate(), headless);
    const auto path = folder_ / "headless.png";
    EXPECT_FALSE(QtBackend::SaveWindowImage(other.Host(), path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace platform::ui::qt
