// Main of the Qt test programs: the offscreen platform unless another is chosen, one
// application object for all tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/ui/qt_test_support.h"

namespace {
int g_argc = 1;
char g_program[] = "ostrel-qt-tests";
char* g_argv[] = {g_program, nullptr};
}  // namespace

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer, so its own locking is invisible to it: accesses made by
// Qt's code are not checked. The program's code still is.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif

int& QtTestArgc() {
    return g_argc;
}
char** QtTestArgv() {
    return g_argv;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(g_argc, g_argv);
    return RUN_ALL_TESTS();
}
