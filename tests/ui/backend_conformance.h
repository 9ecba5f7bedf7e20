// Control behaviour that both window backends must show alike. The tests are compiled into the
// test program of each backend; each program supplies the backend.
#pragma once

#include <memory>

#include "platform/ui/dialog_host.h"

std::unique_ptr<platform::ui::Backend> MakeConformanceBackend();
