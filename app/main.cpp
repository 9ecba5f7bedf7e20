// The updater program: the main window on the Qt backend, the real clock and the hidraw bus.
#include <cstdio>

#include "app/ostrel_app.h"
#include "platform/ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    if (const auto problem = platform::ui::qt::QtBackend::MissingDisplay()) {
        std::fprintf(stderr, "ostrel: %s\n", problem->c_str());
        return 1;
    }
    platform::ui::qt::QtBackend backend(argc, argv);
    COstrelApp app(backend);
    app.InitInstance();
    return 0;
}
