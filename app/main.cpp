// The updater program: the main window on the Qt backend, the real clock and the hidraw bus.
// This is the one place of the updater that chooses the real devices: the tests and the demo run
// the same window on a simulated bus.
#include <cstdio>

#include "app/ostrel_app.h"
#include "platform/hid_bus.h"
#include "platform/hidraw_bus.h"
#include "platform/ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    if (const auto problem = platform::ui::qt::QtBackend::MissingDisplay()) {
        std::fprintf(stderr, "ostrel: %s\n", problem->c_str());
        return 1;
    }
    platform::InstallHidBus(platform::MakeHidrawBus());
    platform::ui::qt::QtBackend backend(argc, argv);
    COstrelApp app(backend);
    app.InitInstance();
    return 0;
}
