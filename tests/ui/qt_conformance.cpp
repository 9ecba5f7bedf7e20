#include "platform/ui/qt/qt_backend.h"
#include "tests/ui/backend_conformance.h"
#include "tests/ui/qt_test_support.h"

std::unique_ptr<platform::ui::Backend> MakeConformanceBackend() {
    return std::make_unique<platform::ui::qt::QtBackend>(QtTestArgc(), QtTestArgv());
}
