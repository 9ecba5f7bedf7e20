#include "platform/ui/headless/headless_backend.h"
#include "tests/ui/backend_conformance.h"

std::unique_ptr<platform::ui::Backend> MakeConformanceBackend() {
    return std::make_unique<platform::ui::headless::HeadlessBackend>();
}
