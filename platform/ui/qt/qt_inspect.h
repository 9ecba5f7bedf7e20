// Access to the Qt widgets behind a dialog, for the tests of the Qt backend and for screenshots.
#pragma once

#include <QDialog>
#include <QWidget>
#include <cstddef>

#include "platform/ui/dialog_host.h"

namespace platform::ui::qt {

// The window of a host made by QtBackend; nothing for hosts of other backends.
QDialog* WindowOf(DialogHost& host);
// The widget of the control at this index of the template; nothing when out of range.
QWidget* ControlWidget(DialogHost& host, std::size_t templateIndex);

}  // namespace platform::ui::qt
