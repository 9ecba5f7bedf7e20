/*
 * Connects the shared backend conformance tests to the Qt backend. It builds a QtBackend from the
 * test program's arguments and runs a user action from inside a modal loop. It can spin the event
 * loop for a set time, and it sends Enter or Space to the focused widget as a press and release
 * pair.
 */
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_inspect.h"
#include "tests/ui/backend_conformance.h"
#include "tests/ui/qt_test_support.h"

std::unique_ptr<platform::ui::Backend> MakeConformanceBackend() {
    return std::make_unique<platform::ui::qt::QtBackend>(QtTestArgc(), QtTestArgv());
}

void RunAsUser(platform::ui::Backend&, platform::ui::Dialog& dialog,
               const std::function<void()>& user) {
    // A zero timer fires only once DoModal's loop is running, so the user action meets a live
    // window; ending with Cancel afterwards lets DoModal return.
    QTimer::singleShot(0, [&] {
        user();
        dialog.EndDialog(platform::ui::kIdCancel);
    });
    dialog.DoModal();
}

void LetTheLoopRun(platform::ui::Dialog&, platform::Millis time) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(time.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

void PressKey(platform::ui::Dialog& dialog, ConformanceKey key) {
    QDialog* window = platform::ui::qt::WindowOf(dialog.Host());
    // Key events go to the widget holding focus, so a focused button reacts; with no focus widget
    // the window itself gets them.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    const int code = key == ConformanceKey::Enter ? Qt::Key_Return : Qt::Key_Space;
    const QString text = key == ConformanceKey::Enter ? QStringLiteral("\r") : QStringLiteral(" ");
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}
